#include "pictures/reader_runs.h"

#include <algorithm>
#include <map>
#include <string>
#include <system_error>

#include "pictures/avatar_picture.h"
#include "pictures/reader_answer.h"
#include "platform/framed_exchange.h"

namespace quill::pictures {

ReaderRuns::ReaderRuns(ReaderCommand command, platform::ChildLimits limits, RunPolicy policy,
                       DecodeQueue& queue)
    : command_(std::move(command)), limits_(limits), policy_(policy), queue_(queue) {
  if (policy_.slots < 1) policy_.slots = 1;
}

ReaderRuns::~ReaderRuns() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_or_stop_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

ReaderRun ReaderRuns::read(std::string_view bytes, Clock::time_point now) {
  Job job{bytes, now, {}, false, {}};
  std::unique_lock lock(mutex_);
  jobs_.push_back(&job);
  if (workers_.size() < policy_.slots) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error& e) {
      // Out of threads: the workers there are take the picture; with none, it fails here rather
      // than leave a job on the list that outlives its caller.
      if (workers_.empty()) {
        jobs_.pop_back();
        job.run.child.problem =
            std::string("could not start a thread to read pictures: ") + e.what();
        return std::move(job.run);
      }
    }
  }
  lock.unlock();
  work_or_stop_.notify_one();
  lock.lock();
  job.finished.wait(lock, [&] { return job.done; });
  return std::move(job.run);
}

void ReaderRuns::work() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!jobs_.empty()) {
      Job* job = jobs_.front();
      jobs_.pop_front();
      lock.unlock();
      ReaderRun run = queue_.run([&] { return read_now(job->bytes, job->now); });
      lock.lock();
      job->run = std::move(run);
      job->done = true;
      job->finished.notify_one();
      continue;
    }
    lock.unlock();
    const std::optional<Clock::time_point> next = close_idle(Clock::now());
    lock.lock();
    if (stopping_ || !jobs_.empty()) continue;
    if (next) {
      work_or_stop_.wait_until(lock, *next);
    } else {
      work_or_stop_.wait(lock);
    }
  }
}

std::optional<ReaderRuns::Child> ReaderRuns::take_child(std::string& problem) {
  for (;;) {
    std::optional<Child> child;
    {
      std::lock_guard lock(mutex_);
      if (idle_.empty()) break;
      child = std::move(idle_.back());
      idle_.pop_back();
    }
    // One that wrote out of turn or went away while idle is closed (and so killed).
    if (platform::quiet_between_jobs(child->io.data.get())) return child;
  }
  if (command_.empty()) {
    problem = "no reader program";
    return std::nullopt;
  }
  std::vector<std::string> args(command_.begin() + 1, command_.end());
  args.push_back(kDownloadedRunArgument);
  std::optional<platform::ForkServer::Started> io =
      reader_server(command_.front()).start(args, limits_, problem);
  if (!io) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    ++started_;
  }
  return Child{std::move(*io), 0, {}, {}};
}

ReaderRun ReaderRuns::read_now(std::string_view bytes, Clock::time_point now) {
  ReaderRun run;
  std::optional<Child> child = take_child(run.child.problem);
  if (!child) return run;
  const auto started = Clock::now();
  const auto deadline = started + limits_.wall;
  switch (platform::exchange_frame(child->io.data.get(), bytes, limits_.max_output, deadline,
                                   run.child.output)) {
    case platform::FrameEnd::Answered:
      run.child.end = platform::ChildRun::End::Exited;
      run.child.exit_code = 0;
      run.answer = parse_answer(run.child.output, kDownloadedSquare);
      break;
    case platform::FrameEnd::Ended:
      run.child.end = platform::ChildRun::End::Signalled;
      break;
    case platform::FrameEnd::TimedOut:
      run.child.end = platform::ChildRun::End::TimedOut;
      break;
    case platform::FrameEnd::Garbage:
      run.child.end = platform::ChildRun::End::TooMuchOutput;
      break;
  }
  // Anything but a well-formed answer retires the child; closing its sockets has it killed.
  if (!run.answer) return run;
  if (++child->pictures >= policy_.most_pictures) return run;
  // The child reads on one thread, so its processor time is at most the time spent waiting for
  // it: one that might not have a whole wall-clock limit of it left is retired rather than let
  // the kernel end it in the middle of a picture that would have been read.
  const auto finished = Clock::now();
  child->busy += finished - started;
  if (child->busy + limits_.wall >= std::chrono::seconds(limits_.cpu_seconds)) return run;
  // Idle from when it finished: a picture that waited its turn behind a board's others was asked
  // for long before, and its child would otherwise be closed as soon as it is put back.
  child->last_used = std::max(now, finished);
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(*child));
  return run;
}

std::optional<ReaderRuns::Clock::time_point> ReaderRuns::close_idle(Clock::time_point now) {
  std::vector<Child> closing;
  std::optional<Clock::time_point> next;
  {
    std::lock_guard lock(mutex_);
    for (auto it = idle_.begin(); it != idle_.end();) {
      const Clock::time_point due = it->last_used + policy_.idle;
      if (due <= now) {
        closing.push_back(std::move(*it));
        it = idle_.erase(it);
      } else {
        if (!next || due < *next) next = due;
        ++it;
      }
    }
  }
  return next;  // `closing` hangs up on them as it goes
}

std::size_t ReaderRuns::idle_children() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

std::size_t ReaderRuns::children_started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

ReaderRuns& ReaderRuns::of(const ReaderCommand& command) {
  // Never destroyed: request threads may still be reading as the program ends, and the children
  // end with the fork server, as the program does.
  static std::mutex mutex;
  static auto* all = new std::map<ReaderCommand, ReaderRuns*>();
  std::lock_guard lock(mutex);
  ReaderRuns*& runs = (*all)[command];
  if (runs == nullptr) {
    runs = new ReaderRuns(command, reader_limits(PictureSource::Downloaded), RunPolicy{},
                          DecodeQueue::shared());
  }
  return *runs;
}

}  // namespace quill::pictures
