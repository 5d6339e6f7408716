#pragma once
// An unbounded first-in-first-out channel of output lines between the reader thread and the capture
// thread. A receive waits up to a time-out, and reports the channel closed once every sender is gone
// and every line sent has been received. Beside the lines the channel holds the part of a line read so
// far, which the sender completes into its next line unless the receiver has taken it. A sender that
// ran out of memory says so, and the receiver can tell that end of the lines from the end of the output.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "quendle/duration.hpp"

namespace quendle::shell::detail {

struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> lines;
  std::string partial;
  // When `partial` last grew; with `partial_is_progress` a wait counts from there.
  std::chrono::steady_clock::time_point partial_grown;
  bool partial_is_progress = false;
  std::size_t senders = 1;
  bool receiver_alive = true;
  bool out_of_memory = false;
};

class LineSender {
 public:
  explicit LineSender(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {}
  LineSender(const LineSender& other) : state_(other.state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  LineSender(LineSender&&) noexcept = default;
  LineSender& operator=(const LineSender&) = delete;
  LineSender& operator=(LineSender&&) = delete;
  ~LineSender() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      --state_->senders;
    }
    state_->ready.notify_all();
  }

  // False once the receiver is gone; the line is then dropped.
  bool send(std::string line) {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->lines.push_back(std::move(line));
    }
    state_->ready.notify_one();
    return true;
  }

  // Adds bytes to the part of a line read so far; false once the receiver is gone.
  bool add_partial(std::string_view bytes) {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->partial.append(bytes);
    state_->partial_grown = std::chrono::steady_clock::now();
    return true;
  }

  // Takes the part of a line read so far, to complete it (empty when the receiver took it).
  std::string take_partial() {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->partial, std::string());
  }

  std::size_t partial_size() {
    std::lock_guard lock(state_->mutex);
    return state_->partial.size();
  }

  // Gives up: what is held goes, and the lines end as out of memory. Needs no memory itself.
  void fail_out_of_memory() noexcept {
    {
      std::lock_guard lock(state_->mutex);
      state_->out_of_memory = true;
      std::deque<std::string>().swap(state_->lines);
      std::string().swap(state_->partial);
    }
    state_->ready.notify_all();
  }

 private:
  std::shared_ptr<ChannelState> state_;
};

enum class Received { Line, Timeout, Closed };

class LineReceiver {
 public:
  explicit LineReceiver(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {}
  LineReceiver(LineReceiver&&) noexcept = default;
  LineReceiver& operator=(LineReceiver&&) = delete;
  ~LineReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->lines.clear();
    state_->partial.clear();
  }

  // Waits at most `timeout` (measured on the steady clock from now, or, when the part of a line read
  // so far counts as progress, from its last growth) for a line, stored into `line`.
  Received receive(Duration timeout, std::string& line) {
    auto since = std::chrono::steady_clock::now();
    std::unique_lock lock(state_->mutex);
    while (state_->lines.empty()) {
      if (state_->senders == 0) return Received::Closed;
      if (state_->ready.wait_until(lock, saturating_deadline(since, timeout)) == std::cv_status::timeout &&
          state_->lines.empty()) {
        if (state_->senders == 0) return Received::Closed;
        if (!state_->partial_is_progress || state_->partial_grown <= since) return Received::Timeout;
        since = state_->partial_grown;
      }
    }
    line = std::move(state_->lines.front());
    state_->lines.pop_front();
    return Received::Line;
  }

  // Waits until `deadline` at the latest for a line, however the part of a line read so far grows.
  Received receive_by(std::chrono::steady_clock::time_point deadline, std::string& line) {
    std::unique_lock lock(state_->mutex);
    while (state_->lines.empty()) {
      if (state_->senders == 0) return Received::Closed;
      if (state_->ready.wait_until(lock, deadline) == std::cv_status::timeout && state_->lines.empty()) {
        return state_->senders == 0 ? Received::Closed : Received::Timeout;
      }
    }
    line = std::move(state_->lines.front());
    state_->lines.pop_front();
    return Received::Line;
  }

  // Whether the lines ended because the sender ran out of memory.
  bool out_of_memory() {
    std::lock_guard lock(state_->mutex);
    return state_->out_of_memory;
  }

  // Takes the part of a line read so far, when there is one: after a wait that timed out it ends the
  // output it belongs to.
  bool take_partial(std::string& line) {
    std::lock_guard lock(state_->mutex);
    if (state_->partial.empty()) return false;
    line = std::exchange(state_->partial, std::string());
    return true;
  }

 private:
  std::shared_ptr<ChannelState> state_;
};

// With `partial_is_progress`, a part of a line that grows keeps a wait going as a line would.
inline std::pair<LineSender, LineReceiver> make_line_channel(bool partial_is_progress = false) {
  auto state = std::make_shared<ChannelState>();
  state->partial_is_progress = partial_is_progress;
  return {LineSender(state), LineReceiver(state)};
}

}  // namespace quendle::shell::detail
