/*
 * Implements a queue shared by counted senders and one receiver, with its state guarded by the
 * queue's mutex. When the last sender goes, the receiver is woken so that it can finish; when the
 * receiver goes, later sends return false.
 */
#include "core/sound_channel.h"

namespace quill {

SoundSender::SoundSender(std::shared_ptr<detail::SoundQueue> queue) : queue_(std::move(queue)) {
  std::lock_guard lock(queue_->mutex);
  ++queue_->senders;
}

SoundSender::SoundSender(const SoundSender& other) : queue_(other.queue_) {
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex);
  ++queue_->senders;
}

SoundSender& SoundSender::operator=(SoundSender other) noexcept {
  // `other` leaves with the old queue, and its destructor lowers that queue's sender count.
  std::swap(queue_, other.queue_);
  return *this;
}

SoundSender::~SoundSender() {
  if (!queue_) return;  // moved from
  std::lock_guard lock(queue_->mutex);
  if (--queue_->senders == 0) queue_->ready.notify_all();
}

bool SoundSender::send(SoundCommand command) const {
  if (!queue_) return false;
  {
    std::lock_guard lock(queue_->mutex);
    if (!queue_->receiver_alive) return false;
    queue_->commands.push_back(command);
  }
  // Notified after the mutex is released, so the woken receiver need not wait for it.
  queue_->ready.notify_one();
  return true;
}

SoundReceiver::~SoundReceiver() {
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex);
  queue_->receiver_alive = false;
  queue_->commands.clear();
}

std::optional<SoundCommand> SoundReceiver::receive() {
  std::unique_lock lock(queue_->mutex);
  // Commands outlive their senders: with two queued and no sender left, two calls return them and
  // the third returns nothing.
  queue_->ready.wait(lock, [&] { return !queue_->commands.empty() || queue_->senders == 0; });
  if (queue_->commands.empty()) return std::nullopt;
  SoundCommand command = queue_->commands.front();
  queue_->commands.pop_front();
  return command;
}

std::optional<SoundCommand> SoundReceiver::try_receive() {
  std::lock_guard lock(queue_->mutex);
  if (queue_->commands.empty()) return std::nullopt;
  SoundCommand command = queue_->commands.front();
  queue_->commands.pop_front();
  return command;
}

std::pair<SoundSender, SoundReceiver> make_sound_channel() {
  auto queue = std::make_shared<detail::SoundQueue>();
  return {SoundSender(queue), SoundReceiver(queue)};
}

}  // namespace quill
