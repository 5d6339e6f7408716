/*
 * Checks how BufferedReader hands out and refills its bytes, first over memory, then over file
 * descriptors. The pattern throughout is fill, use the view, consume; an empty view means the end
 * of input, and a failed read comes back as an error code.
 */
#include <xml/byte_source.hpp>

#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace xml {
namespace {

TEST(BufferedReader, RefillsOnlyWhenEverythingIsConsumed) {
  MemorySource source("abcdefghij", 4);
  BufferedReader input(source, 3);
  EXPECT_EQ(*input.fill(), "abc");  // the smaller of chunk and capacity
  input.consume(1);
  EXPECT_EQ(*input.fill(), "bc");  // no refill while bytes remain
  input.consume(5);                // more than there is: all of it
  EXPECT_EQ(*input.fill(), "def");
  input.consume(3);
  EXPECT_EQ(*input.fill(), "ghi");
  input.consume(3);
  EXPECT_EQ(*input.fill(), "j");
  input.consume(1);
  EXPECT_EQ(*input.fill(), "");
  EXPECT_EQ(*input.fill(), "");
}

TEST(FdSource, ReadsAPipeToItsEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string data(20000, 'q');
  // Nothing is reading yet, so the data must fit in the pipe's own buffer or this write would
  // block forever.
  ASSERT_EQ(::write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fds[1]);
  FdSource source(fds[0]);
  BufferedReader input(source);
  std::string got;
  for (;;) {
    const auto chunk = input.fill();
    ASSERT_TRUE(chunk);
    // This end is reached only because the write end was closed above; otherwise the read would
    // wait for more.
    if (chunk->empty()) break;
    EXPECT_LE(chunk->size(), BufferedReader::DEFAULT_CAPACITY);
    got += *chunk;
    input.consume(chunk->size());
  }
  ::close(fds[0]);
  EXPECT_EQ(got, data);
}

TEST(FdSource, ReportsTheOsError) {
  FdSource source(-1);
  BufferedReader input(source);
  const auto chunk = input.fill();
  ASSERT_FALSE(chunk);
  EXPECT_EQ(chunk.error(), std::errc::bad_file_descriptor);
}

}  // namespace
}  // namespace xml
