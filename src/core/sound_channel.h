#pragma once
// The five sounds and the unbounded channel that carries them to the sound thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quill {

enum class SoundKind : std::uint8_t {
  FocusComplete,
  BreakOver,
  GoalAchieved,
  FocusTick,
  BreakTick
};

struct SoundCommand {
  SoundKind kind = SoundKind::FocusComplete;
  float volume = 0.0f;  // the volume setting when the sound was asked for, 0 to 1
  friend bool operator==(const SoundCommand&, const SoundCommand&) = default;
};

namespace detail {
struct SoundQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<SoundCommand> commands;
  std::size_t senders = 0;
  bool receiver_alive = true;
};
}  // namespace detail

// A sending end; copies share the channel. The receiver sees the channel closed once every
// sending end is gone.
class SoundSender {
 public:
  SoundSender(const SoundSender& other);
  SoundSender(SoundSender&& other) noexcept : queue_(std::move(other.queue_)) {}
  SoundSender& operator=(SoundSender other) noexcept;
  ~SoundSender();

  // Never blocks. False when the receiving end is gone.
  bool send(SoundCommand command) const;

 private:
  friend std::pair<SoundSender, class SoundReceiver> make_sound_channel();
  explicit SoundSender(std::shared_ptr<detail::SoundQueue> queue);
  std::shared_ptr<detail::SoundQueue> queue_;
};

class SoundReceiver {
 public:
  SoundReceiver(SoundReceiver&&) noexcept = default;
  SoundReceiver& operator=(SoundReceiver&&) noexcept = default;
  SoundReceiver(const SoundReceiver&) = delete;
  SoundReceiver& operator=(const SoundReceiver&) = delete;
  ~SoundReceiver();

  // Blocks for the next command; nothing once the queue is empty and no sender is left.
  std::optional<SoundCommand> receive();
  // The next command if one waits, without blocking.
  std::optional<SoundCommand> try_receive();

 private:
  friend std::pair<SoundSender, SoundReceiver> make_sound_channel();
  explicit SoundReceiver(std::shared_ptr<detail::SoundQueue> queue) : queue_(std::move(queue)) {}
  std::shared_ptr<detail::SoundQueue> queue_;
};

std::pair<SoundSender, SoundReceiver> make_sound_channel();

}  // namespace quill
