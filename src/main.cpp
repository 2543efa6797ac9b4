// Quillbloom: start-up. Until the window exists, the program loads its records and reports them.
#include <cstdio>

#include "config/config.h"
#include "config/data_dir.h"
#include "config/history.h"
#include "theme/catalogue.h"

int main() {
  quill::Config config = quill::load_config();
  quill::History history = quill::load_history();
  quill::GoalLog goals = quill::load_goals();
  quill::Totals totals = quill::all_time_totals(history);
  std::printf(
      "Quillbloom 0.6.0\ndata folder: %s\ndevice: %s\ntheme: %s\nsessions: %u, minutes: %u\n",
      quill::data_dir().c_str(), config.device_id.c_str(), quill::active_theme(config).name.c_str(),
      totals.sessions, totals.minutes);
  std::printf("goal days: %zu\n", goals.days.size());
  return 0;
}
