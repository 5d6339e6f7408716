#pragma once
// An unbounded first-in-first-out channel of output lines between the reader thread and the capture
// thread. A receive waits up to a time-out, and reports the channel closed once every sender is gone
// and every line sent has been received.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "quendle/duration.hpp"

namespace quendle::shell::detail {

struct ChannelState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> lines;
  std::size_t senders = 1;
  bool receiver_alive = true;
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
  }

  // Waits at most `timeout` (measured on the steady clock from now) for a line, stored into `line`.
  Received receive(Duration timeout, std::string& line) {
    const auto deadline = saturating_deadline(std::chrono::steady_clock::now(), timeout);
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

 private:
  std::shared_ptr<ChannelState> state_;
};

inline std::pair<LineSender, LineReceiver> make_line_channel() {
  auto state = std::make_shared<ChannelState>();
  return {LineSender(state), LineReceiver(state)};
}

}  // namespace quendle::shell::detail
