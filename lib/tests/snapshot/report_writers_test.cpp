// The writers that the snapshot-test report goes through.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quendle/shell/signals.hpp"
#include "quendle/snapshot/indenting_writer.hpp"
#include "quendle/snapshot/report_writer.hpp"
#include "quendle/snapshot/stdout_line_writer.hpp"
#include "report_support.hpp"

namespace quendle::test {
namespace {

using testing::FailingWriter;
using testing::StringWriter;

// A pipe standing in for standard output; `take` reads what arrived so far.
class OutputPipe {
 public:
  OutputPipe() {
    int fds[2];
    // Without O_NONBLOCK, `take` would hang on an empty pipe whose write end is still open.
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read_ = fds[0];
    write_ = fds[1];
  }
  ~OutputPipe() {
    // Does nothing if a test has closed the read end already, so the descriptor is not closed
    // twice.
    close_reader();
    ::close(write_);
  }
  int fd() const { return write_; }
  std::string take() {
    std::string out;
    char buf[4096];
    // Ends on 0 or on -1, which is what a read from an empty non-blocking pipe returns.
    for (ssize_t n; (n = ::read(read_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
  void close_reader() {
    if (read_ >= 0) ::close(read_);
    // -1 marks the end as closed for later calls.
    read_ = -1;
  }

 private:
  int read_ = -1;
  int write_ = -1;
};

TEST(StdoutLineWriter, PrintsWholeLinesAndTheRestOnFlush) {
  OutputPipe out;
  StdoutLineWriter writer(out.fd());
  // The result counts bytes accepted, not bytes printed: all 3 are held back until a line feed
  // comes.
  EXPECT_EQ(writer.write("abc"), 3u);
  EXPECT_EQ(out.take(), "");
  // The line feed sends out the held "abc" with "def\n", while "ghi" waits in the buffer.
  EXPECT_EQ(writer.write("def\nghi"), 7u);
  EXPECT_EQ(out.take(), "abcdef\n");
  EXPECT_EQ(writer.pending(), "ghi");
  ASSERT_TRUE(writer.flush());
  EXPECT_EQ(out.take(), "ghi");
  // The first flush emptied the buffer, so a second one must not print "ghi" again.
  ASSERT_TRUE(writer.flush());
  EXPECT_EQ(out.take(), "");
  // Empty lines are lines too; an escape sequence split across writes arrives whole.
  EXPECT_EQ(writer.write("\n\n\x1b[3"), 5u);
  EXPECT_EQ(writer.write("1mx\x1b[0m\n"), 8u);
  EXPECT_EQ(out.take(), "\n\n\x1b[31mx\x1b[0m\n");
}

TEST(StdoutLineWriter, LosesWhatWasNeverFlushed) {
  OutputPipe out;
  {
    // The inner scope destroys the writer before the pipe is read. Its destructor prints nothing,
    // so callers must flush to keep an unfinished line.
    StdoutLineWriter writer(out.fd());
    ASSERT_TRUE(writer.write("ghi"));
  }
  EXPECT_EQ(out.take(), "");
}

TEST(StdoutLineWriter, RefusesLinesThatAreNotUtf8) {
  OutputPipe out;
  StdoutLineWriter writer(out.fd());
  auto written = writer.write("ok\nbad \xff\nnever taken\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), IoErrorKind::InvalidInput);
  // The index counts from the start of the refused line, not of the write, where the bad byte
  // stands at 7.
  EXPECT_EQ(written.error().message(), "invalid utf-8 sequence of 1 bytes from index 4");
  // Lines before it stay printed; it stays in the buffer; the rest of the write is not taken.
  EXPECT_EQ(out.take(), "ok\n");
  // The line is kept without its line feed.
  EXPECT_EQ(writer.pending(), "bad \xff");

  // A fresh writer, as the first still holds the refused line. These two bytes begin a three-byte
  // character; `write` accepts them because more could follow, and only the flush finds them
  // incomplete.
  StdoutLineWriter at_flush(out.fd());
  ASSERT_TRUE(at_flush.write("\xe2\x82"));
  auto flushed = at_flush.flush();
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error().kind(), IoErrorKind::InvalidInput);
  EXPECT_EQ(flushed.error().message(), "incomplete utf-8 byte sequence from index 0");
  EXPECT_EQ(at_flush.pending(), "\xe2\x82");
}

TEST(StdoutLineWriter, NamesStandardOutputWhenPrintingFails) {
  // Writing to a pipe with no reader raises SIGPIPE, which by default ends the process. The test
  // needs the write to return an error instead, so this comes before any write.
  set_up_process_signals();
  OutputPipe out;
  out.close_reader();
  StdoutLineWriter writer(out.fd());
  auto written = writer.write("line\nrest");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), IoErrorKind::BrokenPipe);
  EXPECT_EQ(written.error().message(), "failed printing to stdout: Broken pipe (os error 32)");
  // The failed line stays without its line feed, and "rest" was not taken.
  EXPECT_EQ(writer.pending(), "line");

  StdoutLineWriter at_flush(out.fd());
  ASSERT_TRUE(at_flush.write("tail"));
  auto flushed = at_flush.flush();
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error().message(), "failed printing to stdout: Broken pipe (os error 32)");
  EXPECT_EQ(at_flush.pending(), "tail");
}

TEST(IndentingWriter, IndentsEveryNonEmptyLine) {
  const struct {
    const char* name;
    bool at_line_start;
    std::vector<std::string> writes;
    std::string out;
    bool ends_at_line_start;
  } cases[] = {
      {"an empty line gets no indent", true, {"a\n\nb\n"}, "    a\n\n    b\n", true},
      {"one indent for a line written in pieces", true, {"x", "y\n"}, "    xy\n", true},
      {"not at a line start", false, {"z\nw"}, "z\n    w", false},
      {"an empty write changes nothing", false, {"", "z"}, "z", false},
      {"a lone newline", true, {"\n"}, "\n", true},
      {"a write that ends a line and one that starts the next", true, {"a\n", "b"}, "    a\n    b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One byte per inner write: every piece must still arrive whole.
    StringWriter inner(1);
    IndentingWriter writer(inner, "    ", c.at_line_start);
    // The count covers the caller's bytes only; added indents are left out.
    for (const std::string& w : c.writes) EXPECT_EQ(writer.write(w), w.size());
    EXPECT_EQ(inner.text, c.out);
    EXPECT_EQ(writer.at_line_start(), c.ends_at_line_start);
  }
}

TEST(IndentingWriter, StopsAtTheFirstErrorOfItsInnerWriter) {
  // Six bytes are room for the four-space indent and "ab", so the line feed is the first byte
  // refused.
  FailingWriter inner(6);
  IndentingWriter writer(inner, "    ", true);
  auto written = writer.write("ab\ncd\n");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), IoErrorKind::BrokenPipe);
  EXPECT_EQ(inner.text, "    ab");
  // True although the line feed did not get through.
  EXPECT_TRUE(writer.at_line_start());
  // Indent, "ab" and the refused line feed make three calls; nothing of "cd" is tried after the
  // error.
  EXPECT_EQ(inner.writes, 3);

  SinkWriter sink;
  IndentingWriter over_sink(sink, "    ", true);
  EXPECT_EQ(over_sink.write("a\nb"), 3u);
  EXPECT_FALSE(over_sink.at_line_start());
}

TEST(StrippingWriter, RemovesEscapeSequencesSplitAcrossWrites) {
  StringWriter inner;
  StrippingWriter writer(inner);
  // The first sequence is cut after "\x1b[9", so the writer has to remember between writes that it
  // is inside one. The title sequence goes as a whole, up to and including its \x07, while the
  // two-byte character after it is kept.
  for (std::string_view piece : {"  [\x1b[9", "1m-\x1b[0m] Input: ", "\x1b]0;title\x07x\xc3\xa9\n"}) {
    // Removed bytes count as written, so a caller does not send them again.
    EXPECT_EQ(writer.write(piece), piece.size());
  }
  ASSERT_TRUE(writer.flush());
  EXPECT_EQ(inner.text, "  [-] Input: x\xc3\xa9\n");
  EXPECT_EQ(inner.flushes, 1);
}

}  // namespace
}  // namespace quendle::test
