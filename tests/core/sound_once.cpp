// Opens the default audio output a few times, as the sound thread does for each sound, and
// exits: status 0 when no output opened, 1 when one did. Lets a test choose the whole audio
// environment of a process and watch what it writes.
#include "platform/audio_output.h"

int main() {
  quill::platform::allow_audio("Quillbloom");
  for (int i = 0; i < 3; ++i) {
    if (quill::platform::open_default_audio_output()) return 1;
  }
  return 0;
}
