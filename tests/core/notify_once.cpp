// Posts one desktop notification and exits, so that a test can run the posting in an environment
// of its own choosing and watch what it starts.
#include "platform/desktop_notification.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  quill::platform::show_desktop_notification("Quillbloom", argv[1], argv[2]);
  return 0;
}
