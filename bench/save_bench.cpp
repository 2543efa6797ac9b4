// What a durable save of a record file costs beside a plain write of the same text: the save
// writes a temporary sibling, flushes it, renames it over the file and flushes the folder; the
// baseline opens, writes and closes the file in place. Both for a year of history from one
// computer (the usual size) and for ten years from ten computers. The files go to a temporary
// HOME under TMPDIR (default /tmp): the flushes only cost anything on a disk-backed file system.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "records/data_dir.h"
#include "records/day_key.h"
#include "records/history.h"

namespace {

using namespace quill;

History history_of(int years, int devices) {
  History history;
  Day day{std::chrono::year{2016}, std::chrono::month{1}, std::chrono::day{1}};
  for (int i = 0; i < years * 365; ++i, day = next_day(day)) {
    for (int d = 0; d < devices; ++d) {
      DayStat& stat = day_stat_mut(history, day, "device-" + std::to_string(d));
      stat.sessions = static_cast<std::uint32_t>(1 + (i + d) % 8);
      stat.minutes = stat.sessions * 25;
    }
  }
  return history;
}

class TempHome {
 public:
  TempHome() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/quill-save-XXXXXX";
    dir_ = mkdtemp(pattern.data());
    setenv("HOME", dir_.c_str(), 1);
  }
  ~TempHome() { std::filesystem::remove_all(dir_); }

 private:
  std::filesystem::path dir_;
};

void write_in_place(const std::filesystem::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  benchmark::DoNotOptimize(::write(fd, text.data(), text.size()));
  ::close(fd);
}

// state.range(0): years, state.range(1): computers.
void BM_PlainWrite(benchmark::State& state) {
  TempHome home;
  const std::string text = history_to_text(
      history_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  const std::filesystem::path path = data_dir() / "history.json";
  for (auto _ : state) write_in_place(path, text);
  state.counters["file_KiB"] = static_cast<double>(text.size()) / 1024;
}

void BM_DurableSave(benchmark::State& state) {
  TempHome home;
  const History history =
      history_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string text = history_to_text(history);
  for (auto _ : state) save_history(history);
  state.counters["file_KiB"] = static_cast<double>(text.size()) / 1024;
}

// The text itself, so that the save's own share can be read off.
void BM_HistoryToText(benchmark::State& state) {
  const History history =
      history_of(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(history_to_text(history));
}

}  // namespace

BENCHMARK(BM_PlainWrite)->Args({1, 1})->Args({10, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryToText)->Args({1, 1})->Args({10, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DurableSave)->Args({1, 1})->Args({10, 10})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
