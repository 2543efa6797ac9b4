// Renders the kit's showcase to a PNG for a person to look at: ui_showcase OUT.png [SCALE]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/image_write.h"
#include "gui/render.h"
#include "showcase_scene.h"
#include "ui/kit/fonts.h"

// Draws the showcase scene and saves it as an image at the given path, twice the scene's size
// unless a scale is given. Fonts go into the context before the scene runs; a missing path returns
// 2 and a failed save 1, each with a message on stderr.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [SCALE]\n", argv[0]);
    return 2;
  }
  float scale = argc > 2 ? std::strtof(argv[2], nullptr) : 2.0f;
  quill::gui::Context ctx;
  quill::ui::install_fonts(ctx);
  auto scene = quill::ui::showcase::run_showcase(ctx);
  quill::gui::Renderer renderer;
  auto image = renderer.render(scene.frame.shapes,
                               {quill::ui::showcase::kWidth, quill::ui::showcase::kHeight}, scale,
                               quill::gui::Color32::kWhite);
  if (auto err = quill::gui::save_image(argv[1], image)) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return 1;
  }
  return 0;
}
