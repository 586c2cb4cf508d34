// Draws the program's icon and writes it as an icon file: make_icon <path of ZELPAN-TRV_RT.ico>.
// The shipped data/ZELPAN-TRV_RT.ico is this program's output; a unit test keeps the two in step.
#include <cstdio>
#include <exception>

#include "core/files.h"
#include "platform/icon_drawing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.ico>\n", argv[0]);
    return 2;
  }
  try {
    zelpan::write_file_atomic(argv[1], zelpan::platform::write_ico(zelpan::platform::app_icon_images()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
