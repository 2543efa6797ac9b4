# The program's own look on top of the toolkit: colours and inks, hand-drawn geometry, icons,
# widgets, style fonts.
add_library(quill_ui_kit STATIC
  src/ui/colors.cpp
  src/ui/geometry.cpp
  src/ui/chart_style.cpp
  src/ui/icons.cpp
  src/ui/update_banner.cpp
  src/ui/fonts.cpp
  src/ui/widgets.cpp
  src/ui/keys.cpp
)
target_include_directories(quill_ui_kit PUBLIC src)
target_link_libraries(quill_ui_kit PUBLIC quill_records quill_gui quill_gui_context PRIVATE quill_self_process)

# The avatar picture conversions that the request threads run: decoding a downloaded picture into
# a round texture image and turning a picked file into the uploaded PNG, both through decoders
# that read a picture's centred square at the size wanted within a memory budget.
pkg_check_modules(QUILL_PICTURE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg libwebp libtiff-4)
add_library(quill_avatar_picture STATIC
  src/ui/avatar_picture.cpp
  src/ui/picture_decode.cpp
  src/ui/picture_png.cpp
  src/ui/picture_jpeg.cpp
  src/ui/picture_webp.cpp
  src/ui/picture_tiff.cpp
  src/ui/picture_orientation.cpp
  src/ui/square_resampler.cpp
  src/ui/round_mask.cpp
)
target_include_directories(quill_avatar_picture PUBLIC src)
target_link_libraries(quill_avatar_picture PUBLIC quill_gui PRIVATE PkgConfig::QUILL_PICTURE_CODECS)
# The per-pixel loops of a picture (the resampler's run a hundred million times for a large one):
# optimised even in the debug builds, whose tests would otherwise spend seconds in them.
set_source_files_properties(src/ui/square_resampler.cpp src/ui/round_mask.cpp
  PROPERTIES COMPILE_OPTIONS -O2)
