/*
 * Checks what a console stream puts on a file descriptor by giving it the write end of a pipe and
 * reading the other end. Text is compared with colors on and off, color modes are checked through
 * the resulting flag, and a write without a reader must return an error.
 */
#include "console/console_stream.hpp"

#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

namespace console {
namespace {

// A pipe whose read end collects what a stream wrote.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    close_read();
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  int write_end() const { return fds_[1]; }
  void close_read() {
    if (fds_[0] >= 0) ::close(fds_[0]);
    fds_[0] = -1;
  }
  // Read reports the end only once no writer is left, so the write end is closed first or the loop
  // would block.
  std::string drain() {
    ::close(fds_[1]);
    fds_[1] = -1;
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(ConsoleStream, PassesOrStripsAcrossWrites) {
  const TermStyle bold{.bold = true};
  for (bool colors : {true, false}) {
    SCOPED_TRACE(colors);
    Pipe pipe;
    ConsoleStream stream(pipe.write_end(), colors);
    EXPECT_EQ(stream.colors(), colors);
    // The cuts fall inside the CSI sequence and between the ESC and backslash ending the OSC.
    ASSERT_TRUE(stream.write("a\x1b[3"));
    ASSERT_TRUE(stream.write("1mb\x1b]8;;http://x\x1b"));
    ASSERT_TRUE(stream.write("\\c"));
    ASSERT_TRUE(stream.write_styled(bold, "d"));
    ASSERT_TRUE(stream.write("\xc3\xa9\n"));
    const std::string raw = "a\x1b[31mb\x1b]8;;http://x\x1b\\c\x1b[1md\x1b[0m\xc3\xa9\n";
    EXPECT_EQ(pipe.drain(), colors ? raw : "abcd\xc3\xa9\n");
  }
}

TEST(ConsoleStream, ExplicitModes) {
  for (auto [mode, colors] : {std::pair{ColorMode::Ansi, true}, {ColorMode::Always, true}, {ColorMode::Never, false}}) {
    Pipe pipe;
    EXPECT_EQ(ConsoleStream(pipe.write_end(), mode).colors(), colors);
  }
}

TEST(ConsoleStream, ClosedPipeIsAnError) {
  // By default SIGPIPE would end the process before the write could return its error.
  std::signal(SIGPIPE, SIG_IGN);
  Pipe pipe;
  pipe.close_read();
  ConsoleStream stream(pipe.write_end(), false);
  auto written = stream.write("text");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), std::errc::broken_pipe);
}

}  // namespace
}  // namespace console
