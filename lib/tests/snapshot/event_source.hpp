#pragma once
// Pulling the events of a small document, for feeding the snapshot parser's pieces in tests.

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <xml/reader.hpp>

namespace quendle::test::testing {

// The document's reader, its source and buffer kept alive with it.
class EventSource {
 public:
  explicit EventSource(std::string doc) : doc_(std::move(doc)), source_(doc_), input_(source_), reader_(input_) {}
  xml::Reader& reader() { return reader_; }

 private:
  std::string doc_;
  xml::MemorySource source_;
  xml::BufferedReader input_;
  xml::Reader reader_;
};

}  // namespace quendle::test::testing
