// The line channel and the buffered ends of a shell's streams.

#include "shell/channel.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "quendle/duration.hpp"
#include "shell/line_io.hpp"
#include "test_support.hpp"

namespace quendle::shell::detail {
namespace {

using namespace std::chrono_literals;

TEST(LineChannel, DeliversInOrderTimesOutAndReportsTheEndAfterTheLastLine) {
  auto [sender, receiver] = make_line_channel();
  std::string line;
  // The sender is alive but nothing has been sent, so the 10 ms run out and the result is Timeout,
  // not Closed.
  EXPECT_EQ(receiver.receive(10ms, line), Received::Timeout);
  ASSERT_TRUE(sender.send("a"));
  ASSERT_TRUE(sender.send("b"));
  { LineSender gone = std::move(sender); }
  // Lines sent before the senders went are still received, then the end is reported at once.
  ASSERT_EQ(receiver.receive(Duration::max(), line), Received::Line);
  EXPECT_EQ(line, "a");
  ASSERT_EQ(receiver.receive(Duration::max(), line), Received::Line);
  EXPECT_EQ(line, "b");
  // The queue is drained and the sender destroyed, so this endless wait returns at once. If the
  // end went unnoticed, the test would hang here instead of failing.
  EXPECT_EQ(receiver.receive(Duration::max(), line), Received::Closed);
}

TEST(LineChannel, AWaitingReceiverWakesForALineOrTheEnd) {
  auto [sender, receiver] = make_line_channel();
  std::thread producer([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(20ms);
    s.send("late");
    // The pause gives the receiver time to take "late" and wait again, so the end has to wake a
    // blocked receiver. The sender lives in the closure and goes away with it.
    std::this_thread::sleep_for(20ms);
  });
  std::string line;
  // A time-out that would overflow the clock waits like an endless one.
  ASSERT_EQ(receiver.receive(Duration::max(), line), Received::Line);
  EXPECT_EQ(line, "late");
  EXPECT_EQ(receiver.receive(Duration::max(), line), Received::Closed);
  producer.join();
}

TEST(LineChannel, SendFailsOnceTheReceiverIsGone) {
  auto [sender, receiver] = make_line_channel();
  { LineReceiver gone = std::move(receiver); }
  EXPECT_FALSE(sender.send("x"));
}

TEST(LineChannel, APartOfALineIsCompletedByTheNextLineUnlessTaken) {
  auto [sender, receiver] = make_line_channel();
  std::string line;
  // Parts add up: "ab" and "c" give "abc". Taking the part empties it, so sending it with "d"
  // appended delivers the single line "abcd".
  ASSERT_TRUE(sender.add_partial("ab"));
  ASSERT_TRUE(sender.add_partial("c"));
  // The reader completes the part it finds with the rest of its line.
  ASSERT_TRUE(sender.send(sender.take_partial() + "d"));
  ASSERT_EQ(receiver.receive(10ms, line), Received::Line);
  EXPECT_EQ(line, "abcd");
  // A part the receiver took is gone for the reader: the next line starts afresh.
  ASSERT_TRUE(sender.add_partial("xy"));
  // A part alone is no line, so the wait times out and leaves the part where it is for
  // take_partial.
  EXPECT_EQ(receiver.receive(10ms, line), Received::Timeout);
  ASSERT_TRUE(receiver.take_partial(line));
  EXPECT_EQ(line, "xy");
  EXPECT_FALSE(receiver.take_partial(line));
  EXPECT_EQ(sender.take_partial(), "");
}

TEST(LineChannel, AGrowingPartKeepsAWaitGoingWhereItCountsAsProgress) {
  struct Case {
    bool progress;
    // A wait to a fixed deadline, which growth does not move.
    bool by_deadline;
    Received expected;
  };
  for (const Case& c : {Case{false, false, Received::Timeout}, Case{true, false, Received::Line},
                        Case{true, true, Received::Timeout}}) {
    SCOPED_TRACE(::testing::Message() << "progress " << c.progress << ", by deadline " << c.by_deadline);
    auto [sender, receiver] = make_line_channel(c.progress);
    std::thread producer([s = std::move(sender)]() mutable {
      for (int i = 0; i < 12; ++i) {
        std::this_thread::sleep_for(25ms);
        s.add_partial("x");
      }
      s.send(s.take_partial());
    });
    // Each piece comes well within the wait, the whole line only after two waits' worth.
    std::string line;
    const Received received = c.by_deadline ? receiver.receive_by(std::chrono::steady_clock::now() + 150ms, line)
                                            : receiver.receive(150ms, line);
    producer.join();
    ASSERT_EQ(received, c.expected);
    if (received == Received::Line) {
      EXPECT_EQ(line, std::string(12, 'x'));
    }
  }
}

TEST(Durations, SaturateInsteadOfOverflowing) {
  EXPECT_EQ(saturating_add(Duration::max(), 1ns), Duration::max());
  EXPECT_EQ(saturating_add(Duration::max(), Duration::max()), Duration::max());
  EXPECT_EQ(saturating_add(500ms, 1500ms), 2s);
  auto now = std::chrono::steady_clock::now();
  // Adding the largest duration to now would overflow the clock's range, so the deadline is
  // clamped to the latest time point.
  EXPECT_EQ(saturating_deadline(now, Duration::max()), std::chrono::steady_clock::time_point::max());
  EXPECT_EQ(saturating_deadline(now, 1s), now + 1s);
}

std::pair<OwnedFd, OwnedFd> pipe_pair() {
  int fds[2];
  // An ASSERT cannot be used here, since it returns without a value and this function has to
  // return the pair: read end first, write end second.
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return {OwnedFd(fds[0]), OwnedFd(fds[1])};
}

TEST(BufferedReader, SplitsAtLineFeedsAndKeepsAFinalPartialLine) {
  auto [read_end, write_end] = pipe_pair();
  // With 20000 bytes the whole text stays below the usual Linux pipe capacity of 64 KiB, so
  // write_all can finish before anything is read.
  std::string long_line(20000, 'x');
  ASSERT_TRUE(write_end.write_all("a\r\n\nb" + long_line + "\nend"));
  write_end.reset();
  BufferedReader<OwnedFd> reader(std::move(read_end));
  std::vector<std::string> lines;
  while (true) {
    std::string line;
    auto n = reader.read_line(line);
    ASSERT_TRUE(n);
    // Zero means the end only. An empty line still counts one byte for its line feed, because
    // terminators are kept.
    if (*n == 0) break;
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"a\r\n", "\n", "b" + long_line + "\n", "end"}));
}

TEST(LineWriter, HoldsBytesUntilALineIsComplete) {
  auto [read_end, write_end] = pipe_pair();
  // With a blocking pipe, asking for output that the writer still holds back would hang.
  // Non-blocking, the read fails and the lambda below turns that into an empty string.
  ASSERT_EQ(::fcntl(read_end.get(), F_SETFL, O_NONBLOCK), 0);
  LineWriter writer(std::move(write_end));
  auto available = [&read_end = read_end] {
    char buffer[4096];
    auto n = read_end.read(buffer);
    return n ? std::string(buffer, *n) : std::string();
  };
  ASSERT_TRUE(writer.write("par"));
  ASSERT_TRUE(writer.write("tial"));
  EXPECT_EQ(available(), "");
  // The line feed releases the held "partial" together with " line\n", while "next" stays behind
  // until the following write.
  ASSERT_TRUE(writer.write(" line\nnext"));
  EXPECT_EQ(available(), "partial line\n");
  // A tail larger than the buffer goes through unbuffered.
  const std::string big(LineWriter<OwnedFd>::CAPACITY + 1, 'y');
  ASSERT_TRUE(writer.write(big));
  EXPECT_EQ(available(), "next" + big);
  ASSERT_TRUE(writer.write("held"));
  // Closing flushes "held" although no line feed ever completed it.
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(available(), "held");
  // Back to blocking mode, so that the empty result below means a real end of the pipe: the writer
  // has closed its descriptor as well as flushed it.
  ASSERT_EQ(::fcntl(read_end.get(), F_SETFL, 0), 0);
  EXPECT_EQ(test_support::read_to_end(read_end), "");
}

}  // namespace
}  // namespace quendle::shell::detail
