# SVG writer: a frame's shapes as an SVG document.
add_library(quill_svg STATIC
  src/svg/svg_writer.cpp
)
target_include_directories(quill_svg PUBLIC src)
target_link_libraries(quill_svg PUBLIC quill_gui)
