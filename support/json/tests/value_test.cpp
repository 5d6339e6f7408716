/*
 * Exercises json::Value: its kinds and conversions, lookup in objects, equality, ownership and the
 * growing of strings. Values come from constructors, from Value::array and Value::object, or from
 * parsed text, and are often compared through to_json_text. Much of it is about lifetime: owning
 * values and the children read from them outlive their source, while views do not own. Some tests
 * share one value between threads, and one builds chains deep enough to overflow the stack if they
 * were handled by recursion.
 */
#include "json/value.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "json/builder.hpp"
#include "json/parse.hpp"
#include "json/writer.hpp"

namespace {

using json::Kind;
using json::Value;

// Fatal checks cannot be used in a function that returns a value, so a parse failure is recorded
// here and the test goes on with null.
Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << v.error().message();
  return v ? *v : Value();
}

// The kind depends on the value and not on the C++ type: a signed 0 is Unsigned, and only integers
// below zero are Negative. NaN and infinities have no JSON number and become Null at construction,
// not just when written. The texts of 13 and 14 bytes check strings on both sides of that length.
TEST(Value, ScalarsKeepTheirKind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    Value value;
    Kind kind;
    std::string text;
  } cases[] = {
      {Value(), Kind::Null, "null"},
      {Value(nullptr), Kind::Null, "null"},
      {Value(true), Kind::Bool, "true"},
      {Value(0), Kind::Unsigned, "0"},
      {Value(std::int64_t{0}), Kind::Unsigned, "0"},
      {Value(-1), Kind::Negative, "-1"},
      {Value(std::numeric_limits<std::int64_t>::min()), Kind::Negative, "-9223372036854775808"},
      {Value(std::numeric_limits<std::uint64_t>::max()), Kind::Unsigned, "18446744073709551615"},
      {Value(2.0), Kind::Double, "2.0"},
      {Value(-0.0), Kind::Double, "-0.0"},
      {Value(nan), Kind::Null, "null"},
      {Value(-inf), Kind::Null, "null"},
      {Value(""), Kind::String, R"("")"},
      {Value("13 bytes long"), Kind::String, R"("13 bytes long")"},
      {Value("14 bytes long!"), Kind::String, R"("14 bytes long!")"},
      {Value(std::string(1000, 'x')), Kind::String, "\"" + std::string(1000, 'x') + "\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.kind(), c.kind) << c.text;
    EXPECT_EQ(json::to_json_text(c.value), c.text);
  }
}

// to_int64 gives nothing for an integer above INT64_MAX, for a double even if it is whole, and for
// a string of digits. to_double has no such empty result: a string gives 0.0.
TEST(Value, IntegerAndDoubleConversions) {
  EXPECT_EQ(Value(-5).to_int64(), -5);
  EXPECT_EQ(Value(std::uint64_t{INT64_MAX}).to_int64(), INT64_MAX);
  EXPECT_EQ(Value(std::uint64_t{INT64_MAX} + 1).to_int64(), std::nullopt);
  EXPECT_EQ(Value(2.0).to_int64(), std::nullopt);
  EXPECT_EQ(Value("2").to_int64(), std::nullopt);
  EXPECT_EQ(Value(std::uint64_t{1} << 60).to_double(), 1152921504606846976.0);
  EXPECT_EQ(Value(-3).to_double(), -3.0);
  EXPECT_EQ(Value("x").to_double(), 0.0);
}

TEST(Value, StringsAreCopiedAndOutliveTheirSource) {
  std::string source(100, 'a');
  const Value v(source);
  // Overwrites the source in place; a value that merely pointed at it would now read b.
  source.assign(100, 'b');
  EXPECT_EQ(v.as_string(), std::string(100, 'a'));
  Value copy;
  {
    const Value inner(std::string(50, 'c'));
    // The copy must keep the text alive after inner is gone.
    copy = inner;
  }
  EXPECT_EQ(copy.as_string(), std::string(50, 'c'));
  EXPECT_TRUE(copy.owns());
}

// A document holds at most 2 GiB, however a string reaches it; the text is a view of memory never
// touched, which each refuses before copying a byte.
TEST(Value, StringsBeyondADocumentFailAsAnAllocationDoes) {
  // 2 GiB and 4096 bytes, just over the limit.
  constexpr std::size_t huge = (std::size_t{2} << 30) + 4096;
  // MAP_NORESERVE asks for address space without setting swap aside, so the test needs no 2 GiB of
  // memory.
  void* memory = ::mmap(nullptr, huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  const std::string_view text(static_cast<const char*>(memory), huge);
  // The braces matter: as a statement, Value(text) would declare a new variable named text and
  // throw nothing.
  EXPECT_THROW(Value{text}, std::bad_alloc);
  json::Builder b;
  EXPECT_THROW(b.string(text), std::bad_alloc);
  EXPECT_THROW(json::append_string(Value("a"), text), std::bad_alloc);
  ::munmap(memory, huge);
}

TEST(Value, ObjectKeysAreSortedBytewiseAndTheLastDuplicateWins) {
  // Sorted by bytes, B (42 hex) comes before a (61), a prefix before the longer key, and the
  // two-byte character (c3) after b. Seven members are given and six remain, with a holding 6.
  const Value o = Value::object({{"b", 1}, {"a", 2}, {"B", 3}, {"\xc3\xa9", 4}, {"", 5}, {"a", 6}, {"aa", true}});
  EXPECT_EQ(json::to_json_text(o), "{\"\":5,\"B\":3,\"a\":6,\"aa\":true,\"b\":1,\"\xc3\xa9\":4}");
  EXPECT_EQ(o.size(), 6u);
  // The absent keys would sort between present ones, as ab does between aa and b, so a search that
  // settles for a neighbour is caught.
  const struct {
    const char* key;
    std::optional<Value> want;
  } lookups[] = {{"", 5},
                 {"B", 3},
                 {"a", 6},
                 {"aa", true},
                 {"b", 1},
                 {"\xc3\xa9", 4},
                 {"c", std::nullopt},
                 {"A", std::nullopt},
                 {"ab", std::nullopt}};
  for (const auto& l : lookups) {
    EXPECT_EQ(o.find(l.key), l.want) << l.key;
  }
  std::vector<std::string> keys;
  for (const json::Member& m : o.members()) keys.emplace_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "aa", "b", "\xc3\xa9"}));
  // Members are numbered in sorted order, so index 2 comes after the empty key and B.
  EXPECT_EQ(o.key_at(2), Value("a"));
  // Not an object: nothing to find, nothing to iterate.
  EXPECT_EQ(Value(1).find("a"), std::nullopt);
  // An array has elements but no members.
  EXPECT_EQ(Value::array({1, 2}).members().size(), 0u);
  EXPECT_EQ(Value::object({}).size(), 0u);
}

// Integers and doubles are equal only if their exact values are. 9007199254740993 is 2^53 + 1,
// which no double holds; converting it first would round it to 2^53 and wrongly give equality.
// 2^63 and -2^63 are powers of two, which doubles hold exactly. Null, false, 0 and the empty
// string all differ from each other where they are paired here.
TEST(Value, EqualityComparesContentsAndNumbersByValue) {
  const struct {
    Value a, b;
    bool equal;
  } cases[] = {
      {1, 1.0, true},
      {-1, -1.0, true},
      {0, -0.0, true},
      {std::uint64_t{9007199254740993}, 9007199254740992.0, false},
      {std::uint64_t{1} << 63, 9223372036854775808.0, true},
      {std::numeric_limits<std::int64_t>::min(), -9223372036854775808.0, true},
      {1, 1.5, false},
      {1, -1, false},
      {Value(), Value(), true},
      {Value(), false, false},
      {0, false, false},
      {"", Value(), false},
      {"a", "a", true},
      {Value(std::string(40, 'x')), Value(std::string(40, 'x')), true},
      {Value(std::string(40, 'x')), Value(std::string(39, 'x')), false},
      {Value::array({1, "s", Value::object({{"k", Value::array({})}})}), parsed(R"([1.0,"s",{"k":[]}])"), true},
      {Value::array({1, 2}), Value::array({2, 1}), false},
      {Value::array({}), Value::object({}), false},
      {parsed(R"({"a":1,"b":2})"), parsed(R"({"b":2,"a":1})"), true},
      {parsed(R"({"a":1,"b":2})"), parsed(R"({"a":1,"c":2})"), false},
      {parsed(R"({"a":{"x":[true]}})"), parsed(R"({"a":{"x":[false]}})"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << json::to_json_text(c.a) << " vs " << json::to_json_text(c.b);
    // Both orders are tried, since the two sides can be of different kinds.
    EXPECT_EQ(c.b == c.a, c.equal) << json::to_json_text(c.b) << " vs " << json::to_json_text(c.a);
  }
}

// What is read from an owning value owns too, and survives it; what is read from a view is a view.
TEST(Value, ChildrenShareTheOwnershipOfTheirParent) {
  // Declared outside the block so that they outlive the document they are read from.
  Value element, member;
  {
    const Value doc = parsed(R"({"list":["a string longer than thirteen bytes",[1,2]],"o":{"k":"v"}})");
    ASSERT_TRUE(doc.owns());
    // The optional from find ends with this statement, so the element needs its own share of the
    // document.
    element = doc.find("list")->operator[](0);
    member = *doc.find("o");
    const Value view = doc.view();
    EXPECT_FALSE(view.owns());
    EXPECT_FALSE(view.find("o")->owns());
    // retain turns a view back into an owning value; this is done while doc still owns the memory.
    EXPECT_TRUE(view.find("o")->retain().owns());
    EXPECT_TRUE(doc.find("o")->is_same(*view.find("o")));
    // is_same asks whether both are the same node, so an equal object built separately is not the
    // same.
    EXPECT_FALSE(doc.find("o")->is_same(Value::object({{"k", "v"}})));
  }
  EXPECT_TRUE(element.owns());
  EXPECT_EQ(element.as_string(), "a string longer than thirteen bytes");
  EXPECT_EQ(member, Value::object({{"k", "v"}}));
}

TEST(Value, ContainersHoldOtherValuesWithoutCopyingThem) {
  const Value big = parsed(
      R"({"rows":[[1,2,3],[4,5,6]],"name":"a name of more than sixty-four bytes, which is shared, not copied"})");
  Value list = Value::array({big, 7, "short"});
  // Dropping one of several owners must leave the document intact for the others.
  Value keep = big;
  keep = Value();
  // `list` owns a share of the parsed document through its element.
  EXPECT_EQ(
      json::to_json_text(list),
      R"([{"name":"a name of more than sixty-four bytes, which is shared, not copied","rows":[[1,2,3],[4,5,6]]},7,"short"])");
  // Equal addresses show that the text was shared and not copied.
  EXPECT_EQ(list[0].find("name")->as_string().data(), big.find("name")->as_string().data());
  // A view placed in a container stays a view of the original.
  const Value holder = Value::array({big.view()});
  // The holder does not keep big alive through a view, so big has to outlive it.
  EXPECT_FALSE(holder[0].owns());
  EXPECT_EQ(holder[0], big);
}

// Long chains of values holding each other are compared, written and dropped without recursion.
TEST(Value, DeeplyNestedValuesNeedNoDeepStack) {
  // The chains are built separately, so comparing them cannot stop early at a shared node and has
  // to go down all 200000 levels.
  Value a, b;
  for (int i = 0; i < 200000; ++i) {
    a = Value::array({a});
    b = Value::array({b});
  }
  EXPECT_TRUE(a == b);
  EXPECT_EQ(json::to_json_text(a), std::string(200000, '[') + "null" + std::string(200000, ']'));
  // Dropped here explicitly: each assignment releases a whole chain, whose arrays are held only by
  // one another.
  a = Value();
  b = Value();
}

// Four threads each take and drop shares of one document 20000 times. A share miscounted would
// free the text early or leave the final comparison reading freed memory.
TEST(Value, SharedValuesCanBeCopiedOnSeveralThreads) {
  const Value shared = parsed(R"({"k":["a string longer than thirteen bytes"]})");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        Value copy = shared;
        Value element = (*copy.find("k"))[0];
        EXPECT_EQ(element.as_string().size(), 35u);
      }
    });
  }
  // All threads must be done before shared goes out of scope, as they hold it by reference.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared, parsed(R"({"k":["a string longer than thirteen bytes"]})"));
}

}  // namespace

namespace {

// A text built piece by piece grows in its room; strings made earlier keep their values.
TEST(AppendString, GrowsInPlaceAndKeepsEveryStringItsValue) {
  EXPECT_EQ(json::append_string(Value("ab"), "cd"), Value("abcd"));
  // Anything that is not a string counts as empty text: null and 5 both give just x.
  EXPECT_EQ(json::append_string(Value(), "x"), Value("x"));
  EXPECT_EQ(json::append_string(Value(5), "x"), Value("x"));
  const std::string piece = "<text x=\"1\">piece</text>";
  std::string expected;
  Value text("");
  // Keeps the string of every step, so that growth which overwrote or moved earlier text would
  // show.
  std::vector<Value> every;
  for (int i = 0; i < 200; ++i) {
    text = json::append_string(text, piece);
    expected += piece;
    every.push_back(text);
  }
  EXPECT_EQ(text.as_string(), expected);
  // Each string made on the way still holds its own prefix.
  for (std::size_t i = 0; i < every.size(); ++i) EXPECT_EQ(every[i].as_string().size(), (i + 1) * piece.size());
  // Appending to an earlier string does not disturb the later ones, nor they it.
  const Value early = every[10];
  // every[10] holds 11 pieces, and the later strings already continue after them with a twelfth.
  // The branch must therefore get its own bytes there, or every[11] would change.
  const Value branch = json::append_string(early, "branch");
  EXPECT_EQ(branch.as_string(), expected.substr(0, 11 * piece.size()) + "branch");
  EXPECT_EQ(every[11].as_string(), expected.substr(0, 12 * piece.size()));
  const Value later = json::append_string(text, "!");
  EXPECT_EQ(later.as_string(), expected + "!");
  // Appending makes a new value, and the one appended to keeps its length.
  EXPECT_EQ(text.as_string(), expected);
  // Such strings are strings like any other: views, copies, containers, text.
  EXPECT_TRUE(later.is_string());
  EXPECT_EQ(later.view(), later);
  EXPECT_TRUE(later.retain().is_same(later));
  // The two begin with the same text but are different strings.
  EXPECT_FALSE(later.is_same(text));
  const Value holder = Value::object({{"s", later}, {"t", Value::array({branch})}});
  EXPECT_EQ(holder.find("s")->as_string(), expected + "!");
  // Ten bytes and eight more: a short string that grows past thirteen bytes.
  EXPECT_EQ(json::to_json_text(Value::array({json::append_string(Value("0123456789"), "abcdefgh")})),
            "[\"0123456789abcdefgh\"]");
}

TEST(AppendString, AppendsFromSeveralThreads) {
  // One base for all threads, so that they compete to append after the same 20 bytes.
  const Value base = json::append_string(Value(std::string(20, 'b')), "");
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized later, so each thread can write its own element
  // without a lock.
  std::vector<Value> results(8);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      Value v = base;
      for (int i = 0; i < 1000; ++i) v = json::append_string(v, std::string(1, static_cast<char>('a' + t)));
      results[t] = v;
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    // Each result must be the base and then 1000 times its own letter; a letter from another
    // thread would mean that two of them wrote to the same room.
    EXPECT_EQ(results[t].as_string(), std::string(20, 'b') + std::string(1000, static_cast<char>('a' + t)));
  }
  EXPECT_EQ(base.as_string(), std::string(20, 'b'));
}

// Objects made alike (the same keys given in the same order, the same constants) share a layout,
// whatever their other values; different keys or constants, another document, and values that are
// not object nodes do not.
TEST(Value, ObjectsMadeAlikeShareALayout) {
  const auto doc = *json::parse(
      R"([{"a": 1, "b": true, "t": "x"}, {"a": "two", "b": true, "t": "y"}, {"a": 1, "b": false, "t": "x"},)"
      R"( {"a": 1, "c": true, "t": "x"}, {"a": 1, "b": true, "t": ""}, {}, "s", 7])");
  const auto other = *json::parse(R"([{"a": 1, "b": true, "t": "x"}])");
  const Value::Layout first = doc[0].layout();
  // A default Layout stands for having none, so two objects without one must not be taken as
  // alike.
  EXPECT_NE(first, Value::Layout{});
  EXPECT_EQ(doc[1].layout(), first);
  EXPECT_EQ(doc[0].layout(), doc[0].view().layout());
  // These differ from the first in one thing each: the constant false for true, the key c for b,
  // and an empty string, which counts as a constant.
  for (std::size_t i : {2, 3, 4}) {
    SCOPED_TRACE(i);
    EXPECT_NE(doc[i].layout(), first);
    EXPECT_NE(doc[i].layout(), Value::Layout{});
  }
  // The empty object has no layout either, like the string and the number.
  for (std::size_t i : {5, 6, 7}) EXPECT_EQ(doc[i].layout(), Value::Layout{}) << i;
  // The same text parsed twice gives different layouts, so they can be compared for likeness only
  // within one document.
  EXPECT_NE(other[0].layout(), first);
}

}  // namespace
