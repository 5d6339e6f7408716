/*
 * Compares the writer's JSON with literal text and with the one-shot append helpers, or parses it
 * back. Output goes to a string, to an in-memory sink that stores accepted writes as separate
 * chunks, or to a file descriptor. The sink tests mostly pick small buffers so that output is
 * split over several writes, then join the chunks before comparing. A test reads the result only
 * after flush or after the writer's destruction, since text may still be buffered until then.
 */
#include "json/writer.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <random>
#include <vector>

#include "json/base64.hpp"

#include <gtest/gtest.h>

#include "json/parse.hpp"

namespace {

TEST(Writer, CompactTextWithCommasInPlace) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("a").integer(1);
  // A double keeps its fraction, so number(1.0) gives 1.0 where integer(1) gives 1.
  w.key("b").begin_array().boolean(true).null().number(1.0).number(0.7).string("x").end_array();
  w.key("c").begin_object().end_object();
  w.key("d").begin_array().end_array();
  w.key("e").begin_array().begin_object().key("f").integer(-2).end_object().begin_array().end_array().end_array();
  // JSON has no infinity, so null takes its place and the text stays parseable.
  w.key("g").number(std::numeric_limits<double>::infinity());
  w.end_object();
  EXPECT_FALSE(w.flush());
  EXPECT_EQ(out, R"({"a":1,"b":[true,null,1.0,0.7,"x"],"c":{},"d":[],"e":[{"f":-2},[]],"g":null})");
  // A repeated flush with nothing new to write must succeed too.
  EXPECT_FALSE(w.flush());
}

TEST(Writer, StringEscaping) {
  // The control-character input carries an explicit length of 4, because its leading NUL would
  // otherwise end it at once. Slash, DEL and multi-byte UTF-8 must pass through unescaped.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"q\"b\\s/", "q\\\"b\\\\s/"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string("\0\x01\x1b\x1f", 4), "\\u0000\\u0001\\u001b\\u001f"},
      {"\x7f", "\x7f"},
      {"\xc2\xbb \xe6\x97\xa5 \xf0\x9f\x98\x80", "\xc2\xbb \xe6\x97\xa5 \xf0\x9f\x98\x80"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    json::append_escaped(out, c.in);
    EXPECT_EQ(out, c.out);
    // The escaped text reads back to the original.
    const auto back = json::parse("\"" + out + "\"");
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(back->as_string(), c.in);
  }
}

// Specials at every offset of a block, among ASCII and multi-byte text.
TEST(Writer, EscapesAtEveryOffset) {
  for (const char special : {'"', '\\', '\n', '\x01', '\x1f'}) {
    for (std::size_t at = 0; at < 24; ++at) {
      // The text is 35 bytes, 36 with the special; at offset 23, seven plain letters still follow
      // it.
      std::string text = std::string(30, 'a') + "\xc3\xa9\x7f ~";
      text.insert(at, 1, special);
      std::string got;
      {
        // No flush is called, so got must be complete once the writer is destroyed.
        json::Writer w(got);
        w.string(text);
      }
      std::string want;
      json::append_quoted(want, text);
      ASSERT_EQ(got, want) << at;
      ASSERT_EQ(json::parse(got)->as_string(), text);
    }
  }
}

class ChunkSink final : public json::Sink {
 public:
  std::error_code write(std::string_view bytes) override {
    // The counter stops at zero, so after fail_after accepted writes the later ones fail and store
    // nothing.
    if (fail_after_ == 0) return std::make_error_code(std::errc::no_space_on_device);
    --fail_after_;
    chunks.emplace_back(bytes);
    return {};
  }
  explicit ChunkSink(int fail_after = 1000) : fail_after_(fail_after) {}
  std::vector<std::string> chunks;

 private:
  int fail_after_;
};

TEST(Writer, SinkReceivesChunksAndTheRestOnFlush) {
  ChunkSink sink;
  json::Writer w(sink, 16);
  w.begin_array();
  for (int i = 0; i < 200; ++i) w.string("abcdef");
  w.end_array();
  EXPECT_FALSE(w.flush());
  std::string all;
  for (const auto& c : sink.chunks) all += c;
  // 200 quoted strings of 8 bytes, 199 commas and 2 brackets make 1801 bytes, far more than one
  // 16-byte buffer.
  EXPECT_GT(sink.chunks.size(), 5u);
  ASSERT_TRUE(json::parse(all).has_value());
  EXPECT_EQ(json::parse(all)->size(), 200u);
}

// Long strings and byte blocks are written in pieces; the pieces join up exactly.
TEST(Writer, LongValuesAcrossBufferBoundaries) {
  std::mt19937 rng(3);
  std::string text;
  // The fixed seed makes runs repeatable; values below 128 keep the text valid UTF-8 yet include
  // characters that need escaping.
  for (int i = 0; i < 5000; ++i) text.push_back(static_cast<char>(rng() % 128));
  // 10001 is 3 * 3333 + 2, so the base64 text ends in padding.
  std::vector<std::uint8_t> bytes(10001);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  for (const std::size_t chunk : {std::size_t{64}, std::size_t{100}, std::size_t{65536}}) {
    ChunkSink sink;
    json::Writer w(sink, chunk);
    w.begin_array().string(text).base64(bytes).string(text).end_array();
    EXPECT_FALSE(w.flush());
    std::string all;
    for (const auto& c : sink.chunks) all += c;
    std::string want = "[";
    json::append_quoted(want, text);
    want += ",\"" + json::base64_encode(bytes) + "\",";
    json::append_quoted(want, text);
    want += "]";
    EXPECT_EQ(all, want) << chunk;
  }
}

TEST(Writer, FirstSinkErrorIsKeptAndWrittenTextStays) {
  ChunkSink sink(2);
  json::Writer w(sink, 8);
  w.begin_array();
  // Writing goes on well past the third, failing sink write; the calls must tolerate that and keep
  // the error for flush.
  for (int i = 0; i < 100; ++i) w.string("abcdef");
  w.end_array();
  EXPECT_EQ(w.flush(), std::make_error_code(std::errc::no_space_on_device));
  EXPECT_EQ(w.error(), std::make_error_code(std::errc::no_space_on_device));
  EXPECT_EQ(sink.chunks.size(), 2u);
}

TEST(Writer, FdSinkWritesAndReportsErrors) {
  // mkstemp fills in the name in place, so this must be a writable array.
  char path[] = "/tmp/json_writer_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  {
    json::FdSink sink(fd);
    json::Writer w(sink, 4);
    w.begin_object().key("k").base64(std::vector<std::uint8_t>{'a', 'b'}).end_object();
    EXPECT_FALSE(w.flush());
  }
  std::string content(64, '\0');
  // pread starts at offset 0 wherever the writes left the file position; resize then trims the
  // buffer to the 12 bytes read.
  content.resize(static_cast<std::size_t>(pread(fd, content.data(), content.size(), 0)));
  EXPECT_EQ(content, R"({"k":"YWI="})");
  close(fd);
  unlink(path);

  json::FdSink closed(fd);  // closed above
  // EBADF depends on nothing reusing the descriptor number after close.
  EXPECT_EQ(closed.write("x"), std::error_code(EBADF, std::generic_category()));
}

}  // namespace
