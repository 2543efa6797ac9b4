// What a sync costs the program beside the plain save it always makes: ten years of history from
// ten computers (36,500 day-and-device entries) and a goal log of three goals a day. The sync
// writes the request body, reads the server's reply (the same records, one computer further on),
// merges it into the local records and saves both files; the baseline saves the same history.
// Files go to a temporary HOME.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "api/http_client.h"
#include "records/day_key.h"
#include "records/history.h"

namespace {

using namespace quill;

constexpr int kYears = 10;
constexpr int kDevices = 10;

struct Records {
  History history;
  GoalLog goals;
};

Records ten_years(int devices) {
  Records r;
  Day day{std::chrono::year{2016}, std::chrono::month{1}, std::chrono::day{1}};
  for (int i = 0; i < kYears * 365; ++i, day = next_day(day)) {
    for (int d = 0; d < devices; ++d) {
      DayStat& stat = day_stat_mut(r.history, day, "device-" + std::to_string(d));
      stat.sessions = static_cast<std::uint32_t>(1 + (i + d) % 8);
      stat.minutes = stat.sessions * 25;
    }
    for (int g = 0; g < 3; ++g) add_goal_done(r.goals, day, "Goal " + std::to_string(i % 97 + g));
  }
  return r;
}

class TempHome {
 public:
  TempHome() {
    char pattern[] = "/tmp/quill-sync-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    setenv("HOME", dir_.c_str(), 1);
  }
  ~TempHome() { std::filesystem::remove_all(dir_); }

 private:
  std::filesystem::path dir_;
};

void BM_SaveHistory(benchmark::State& state) {
  TempHome home;
  const Records local = ten_years(kDevices);
  for (auto _ : state) save_history(local.history);
}

void BM_Sync(benchmark::State& state) {
  TempHome home;
  const Records local = ten_years(kDevices);
  // The server's answer: every computer of the account, one of them not yet known here.
  const Records server = ten_years(kDevices + 1);
  nlohmann::json reply_value = nlohmann::json::object();
  reply_value["history"] = history_to_value(server.history);
  reply_value["goals"] = goal_log_to_value(server.goals);
  const std::string reply_text = compact_json(reply_value);
  state.counters["reply_MiB"] = static_cast<double>(reply_text.size()) / (1 << 20);

  for (auto _ : state) {
    state.PauseTiming();
    Records mine = local;
    state.ResumeTiming();
    nlohmann::json body = nlohmann::json::object();
    body["goals"] = goal_log_to_value(mine.goals);
    body["history"] = history_to_value(mine.history);
    benchmark::DoNotOptimize(compact_json(body));

    auto reply = read_json_reply(reply_text);
    auto history = history_from_value((*reply)["history"]);
    auto goals = goal_log_from_value((*reply)["goals"]);
    merge_history(mine.history, *history);
    merge_goals(mine.goals, *goals);
    save_history(mine.history);
    save_goals(mine.goals);
  }
}

BENCHMARK(BM_SaveHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sync)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
