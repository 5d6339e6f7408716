/*
 * Splits the text after a tag's or declaration's name into attributes, one per call of next(),
 * which moves pos_ past white space, name, "=" and quoted value and hands out views into that
 * text. Names met so far go into a NameSet to catch repeats. The first failure is kept in error_
 * and returned again by later calls.
 */
#include "xml/attributes.hpp"

#include <fmt/format.h>
#include <debug_text/debug_struct.hpp>

#include "scan.hpp"

namespace xml {

std::string debug_form(const Attribute& attribute) {
  return debug_text::DebugStruct("Attribute").field("name", attribute.name).field("value", attribute.value).finish();
}

// Returns false for a repeat. The first INLINE_CAPACITY names are compared one by one; the next
// one moves them to a hash set, and count_ then stays at the capacity. The names are views, so
// their text must outlive the set.
bool Attributes::NameSet::insert(std::string_view name) {
  if (count_ < INLINE_CAPACITY) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (std::string_view(few_[i].data, few_[i].size) == name) return false;
    }
    few_[count_++] = Name{name.data(), name.size()};
    return true;
  }
  if (!many_) {
    many_ = std::make_unique<std::unordered_set<std::string_view>>();
    for (const Name& n : few_) many_->emplace(n.data, n.size);
  }
  return many_->insert(name).second;
}

std::unexpected<Error> Attributes::fail(std::string detail, std::size_t at, ErrorKind kind) {
  error_ = Error(kind, std::move(detail), base_ + at);
  return std::unexpected(*error_);
}

std::expected<std::optional<Attribute>, Error> Attributes::next() {
  if (error_) return std::unexpected(*error_);
  const std::size_t n = text_.size();
  const std::size_t before = pos_;
  while (pos_ < n && detail::is_space(text_[pos_])) ++pos_;
  if (pos_ == n) return std::nullopt;
  // With `a="1"b="2"` the second call starts at 5, finds no space and fails there; at offset 0 a
  // name may stand first.
  if (pos_ == before && before != 0) return fail("white space missing between attributes", pos_);

  const std::size_t name_start = pos_;
  while (pos_ < n && !detail::is_space(text_[pos_]) && text_[pos_] != '=' && text_[pos_] != '"' &&
         text_[pos_] != '\'') {
    ++pos_;
  }
  const std::string_view name = text_.substr(name_start, pos_ - name_start);
  if (name.empty()) return fail("attribute name missing", name_start);
  if (name.size() > max_name_) {
    return fail(fmt::format("name longer than {} bytes", max_name_), name_start, ErrorKind::Limit);
  }

  while (pos_ < n && detail::is_space(text_[pos_])) ++pos_;
  if (pos_ == n || text_[pos_] != '=') return fail(fmt::format("attribute `{}` has no value", name), pos_);
  ++pos_;
  while (pos_ < n && detail::is_space(text_[pos_])) ++pos_;
  if (pos_ == n) return fail(fmt::format("attribute `{}` has no value after `=`", name), pos_);
  const char quote = text_[pos_];
  if (quote != '"' && quote != '\'') return fail(fmt::format("value of attribute `{}` is not quoted", name), pos_);
  const std::size_t value_start = pos_ + 1;
  const std::size_t close = quote == '"' ? detail::find_first_of<'"'>(text_.data(), value_start, n)
                                         : detail::find_first_of<'\''>(text_.data(), value_start, n);
  if (close == n) return fail(fmt::format("unclosed value of attribute `{}`", name), pos_);
  pos_ = close + 1;
  // Checked after the value, so an unclosed value is reported before a repeat.
  if (!seen_.insert(name)) return fail(fmt::format("attribute `{}` is repeated", name), name_start);
  return Attribute{name, text_.substr(value_start, close - value_start), base_ + value_start};
}

}  // namespace xml
