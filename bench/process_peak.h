#pragma once
// The peak resident memory of this process and every process below it together, as the
// measurements need it when pictures are decoded in child processes: VmHWM counts one process
// only, and getrusage's maxrss of the children is the largest single child, not their sum. A thread
// adds up VmRSS of the whole tree every millisecond; its own processor time is kept apart so that
// it can be taken out of the figures.
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quill::bench {

inline long status_kib(const std::string& pid, const std::string& key) {
  std::ifstream in("/proc/" + pid + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0)
      return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  }
  return 0;
}

// The resident memory of `pid` and of all its descendants.
inline long tree_rss_kib(const std::string& pid) {
  long sum = status_kib(pid, "VmRSS");
  DIR* tasks = ::opendir(("/proc/" + pid + "/task").c_str());
  if (tasks == nullptr) return sum;
  std::vector<std::string> children;
  while (const dirent* e = ::readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in("/proc/" + pid + "/task/" + e->d_name + "/children");
    for (std::string child; in >> child;) children.push_back(child);
  }
  ::closedir(tasks);
  for (const std::string& child : children) sum += tree_rss_kib(child);
  return sum;
}

inline double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// User and system time of this process and of its children that have been waited for.
inline double tree_cpu_seconds() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return seconds_of(self.ru_utime) + seconds_of(self.ru_stime) + seconds_of(children.ru_utime) +
         seconds_of(children.ru_stime);
}

inline long children_max_rss_kib() {
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  return children.ru_maxrss;
}

class TreePeak {
 public:
  TreePeak() : sampler_([this] { sample(); }) {}
  ~TreePeak() { stop(); }
  TreePeak(const TreePeak&) = delete;
  TreePeak& operator=(const TreePeak&) = delete;

  // Stops sampling; the peak and the sampler's own processor time stay.
  void stop() {
    done_ = true;
    if (sampler_.joinable()) sampler_.join();
  }
  long peak_kib() const { return peak_; }
  double sampler_cpu_seconds() const { return sampler_cpu_; }

 private:
  // At least once, however short the measured work.
  void sample() {
    do {
      peak_ = std::max(peak_.load(), tree_rss_kib("self"));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (!done_);
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    sampler_cpu_ = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }

  std::atomic<bool> done_{false};
  std::atomic<long> peak_{0};
  double sampler_cpu_ = 0;
  std::thread sampler_;
};

}  // namespace quill::bench
