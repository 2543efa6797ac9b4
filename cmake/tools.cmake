# Tools of the source tree: the release bundle packager and the icon drawer.

# Laying out, signing and zipping the release bundle: the packaging tool, and tests that need a
# real release zip.
add_library(quill_bundle_assembly STATIC tools/bundle_tool/bundle_assembly.cpp)
target_include_directories(quill_bundle_assembly PUBLIC tools src)
target_link_libraries(quill_bundle_assembly PUBLIC quill_bundle_signing quill_zip_archive)

add_executable(quill_bundle_tool tools/bundle_tool/main.cpp)
target_link_libraries(quill_bundle_tool PRIVATE quill_bundle_assembly)
target_compile_definitions(quill_bundle_tool PRIVATE QUILL_PROGRAM_VERSION="${PROJECT_VERSION}")

# Draws assets/icons anew (run by hand: `cmake --build build/release --target regenerate_icons`).
pkg_check_modules(QUILL_ICON_CAIRO IMPORTED_TARGET cairo)
if(QUILL_ICON_CAIRO_FOUND)
  add_executable(quill_icon_generator EXCLUDE_FROM_ALL tools/icon_generator/make_icons.cpp)
  target_link_libraries(quill_icon_generator PRIVATE PkgConfig::QUILL_ICON_CAIRO)
  add_custom_target(regenerate_icons
    COMMAND quill_icon_generator ${CMAKE_SOURCE_DIR}/assets/icons
    COMMENT "Drawing assets/icons"
    VERBATIM)
endif()
