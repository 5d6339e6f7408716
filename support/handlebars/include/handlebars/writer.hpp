#pragma once
// Destinations of rendered output. The engine writes in pieces as it renders.

#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>

namespace handlebars {

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes the bytes, or returns the text of the failure.
  virtual std::expected<void, std::string> write(std::string_view bytes) = 0;
};

// Appends to a string the caller owns.
class StringWriter final : public Writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  std::expected<void, std::string> write(std::string_view bytes) override;

 private:
  std::string& out_;
};

// Writes to an output stream; a stream that goes bad fails the rendering.
class StreamWriter final : public Writer {
 public:
  explicit StreamWriter(std::ostream& out) : out_(out) {}
  std::expected<void, std::string> write(std::string_view bytes) override;

 private:
  std::ostream& out_;
};

}  // namespace handlebars
