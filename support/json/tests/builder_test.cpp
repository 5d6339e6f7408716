#include "json/builder.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/writer.hpp"

namespace {

using json::Builder;
using json::Value;

TEST(Builder, BuildsNestedValuesWithKeysInAscendingOrder) {
  Builder b;
  b.begin_object();
  b.key("z").begin_array();
  b.integer(1)
      .integer(-2)
      .integer(UINT64_MAX)
      .integer(INT64_MIN)
      .number(1.5)
      .number(2.0)
      .string("s")
      .boolean(true)
      .null();
  b.integer((std::uint64_t{1} << 29) - 1).integer(std::uint64_t{1} << 29);
  b.begin_object().end_object().begin_array().end_array();
  b.end_array();
  b.key("a").begin_object().key("y").string("").key("x").begin_object().end_object().end_object();
  b.key("m").base64(std::vector<std::uint8_t>{1, 2, 3, 4});
  b.end_object();
  const json::Document doc = b.finish();
  EXPECT_EQ(
      json::to_json_text(doc.root()),
      R"({"a":{"x":{},"y":""},"m":"AQIDBA==","z":[1,-2,18446744073709551615,-9223372036854775808,1.5,2.0,"s",true,null,)"
      R"(536870911,536870912,{},[]]})");
  EXPECT_FALSE(doc.root().owns());
  EXPECT_GT(doc.bytes(), 0u);
}

// Objects with the same keys share a description of them; their values must still be their own,
// whether a member's value is a flag (kept with the keys) or anything else.
TEST(Builder, ObjectsWithTheSameKeysKeepTheirOwnValues) {
  Builder b;
  b.begin_array();
  const Value values[] = {true, 1, false, Value(), "text", 2.5, Value::array({}), Value::object({}), "", true};
  for (const Value& v : values) {
    b.begin_object().key("flag").value(v).key("text").string("t").end_object();
    // The same keys in the other order.
    b.begin_object().key("text").string("u").key("flag").value(v).end_object();
  }
  b.end_array();
  const json::Document doc = b.finish();
  ASSERT_EQ(doc.root().size(), 2 * std::size(values));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(doc.root()[2 * i], Value::object({{"flag", values[i]}, {"text", "t"}})) << i;
    EXPECT_EQ(doc.root()[2 * i + 1], Value::object({{"flag", values[i]}, {"text", "u"}})) << i;
  }
}

TEST(Builder, LastOfRepeatedKeysWins) {
  Builder b;
  b.begin_array();
  for (int i = 0; i < 3; ++i) {
    b.begin_object()
        .key("a")
        .integer(1)
        .key("b")
        .boolean(true)
        .key("a")
        .boolean(false)
        .key("b")
        .integer(i)
        .end_object();
  }
  b.end_array();
  EXPECT_EQ(json::to_json_text(b.finish_value()), R"([{"a":false,"b":0},{"a":false,"b":1},{"a":false,"b":2}])");
}

// Keys are recognised by the address of their text as well as by their bytes: a buffer that is
// reused for another key must give that key.
TEST(Builder, KeysFromAReusedBufferAreReadAnew) {
  Builder b;
  b.begin_array();
  std::string key = "aaaa";
  for (const char* text : {"aaaa", "bbbb", "aaaa", "cccc", "bbbb"}) {
    key.assign(text);
    b.begin_object().key(key).integer(1).end_object();
  }
  b.end_array();
  EXPECT_EQ(json::to_json_text(b.finish_value()), R"([{"aaaa":1},{"bbbb":1},{"aaaa":1},{"cccc":1},{"bbbb":1}])");
}

// Keys looked up once and keys given as text are the same keys.
TEST(Builder, InternedKeysAreTheKeysOfTheirText) {
  Builder b;
  const Builder::Key text = b.intern("text");
  const Builder::Key bold = b.intern("bold");
  b.begin_array();
  b.begin_object().key(text).string("a").key(bold).boolean(true).end_object();
  b.begin_object().key("bold").boolean(true).key("text").string("b").end_object();
  b.begin_object().key(b.intern("")).integer(1).key(text).string("c").end_object();
  b.end_array();
  const Value v = b.finish_value();
  EXPECT_EQ(json::to_json_text(v), R"([{"bold":true,"text":"a"},{"bold":true,"text":"b"},{"":1,"text":"c"}])");
  EXPECT_EQ(v[0].find("text"), Value("a"));
}

// Objects beyond the common case: many members, and more distinct keys than fit the small
// signature of a shape.
TEST(Builder, ObjectsWithManyMembersOrManyDistinctKeys) {
  Builder b;
  b.begin_array();
  for (int round = 0; round < 2; ++round) {
    b.begin_object();
    for (int k = 19; k >= 0; --k) b.key("member" + std::to_string(k)).integer(k + round);
    b.end_object();
  }
  for (int k = 0; k < 5000; ++k) {
    b.begin_object().key("k" + std::to_string(k)).integer(k).key("flag").boolean(k % 2 == 0).end_object();
  }
  b.end_array();
  const Value v = b.finish_value();
  ASSERT_EQ(v.size(), 5002u);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(v[round].size(), 20u);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(v[round].find("member" + std::to_string(k)), Value(k + round));
    EXPECT_EQ(v[round].member(0).key, "member0");
    EXPECT_EQ(v[round].member(19).key, "member9");
  }
  for (int k = 0; k < 5000; k += 499) {
    const Value o = v[2 + k];
    EXPECT_EQ(o, Value::object({{"k" + std::to_string(k), k}, {"flag", k % 2 == 0}})) << k;
  }
}

TEST(Builder, MakesOneDocumentAfterAnother) {
  Builder b;
  b.begin_object().key("k").string("first").key("n").integer(1).end_object();
  const Value first = b.finish_value();
  b.begin_object().key("n").integer(2).key("other").string("second").end_object();
  const Value second = b.finish_value();
  b.integer(7);
  const Value third = b.finish_value();
  EXPECT_EQ(json::to_json_text(first), R"({"k":"first","n":1})");
  EXPECT_EQ(json::to_json_text(second), R"({"n":2,"other":"second"})");
  EXPECT_EQ(third, Value(7));
}

TEST(Builder, PlacesANodeAgainWithoutCopyingIt) {
  Builder b;
  b.begin_array();
  b.string("#a757ff, a colour shared by many spans");
  const Builder::Node color = b.last();
  b.begin_object().key("x").integer(1).end_object();
  const Builder::Node object = b.last();
  b.place(color).place(object).place(color);
  b.end_array();
  const json::Document doc = b.finish();
  EXPECT_EQ(json::to_json_text(doc.root()),
            R"(["#a757ff, a colour shared by many spans",{"x":1},"#a757ff, a colour shared by many spans",{"x":1},)"
            R"("#a757ff, a colour shared by many spans"])");
  EXPECT_TRUE(doc.root()[0].is_same(doc.root()[4]));
  EXPECT_TRUE(doc.root()[1].is_same(doc.root()[3]));
}

// An object made from a form is the object its members make given one by one: constants, values,
// keys given twice, the last key among the members, an empty last value (a constant: another shape).
TEST(Builder, ObjectsOfAFormAreTheObjectsOfTheirMembers) {
  struct Case {
    const char* name;
    void (*members)(Builder&);
    const char* last_key;
    const char* last_value;
    const char* json;
  };
  const Case cases[] = {
      {"no members", [](Builder&) {}, "text", "ab", R"({"text":"ab"})"},
      {"constants", [](Builder& b) { b.key("bold").boolean(true).key("none").null(); }, "text", "ab",
       R"({"bold":true,"none":null,"text":"ab"})"},
      {"values before and after the last key", [](Builder& b) { b.key("fg").string("#a757ff").key("z").integer(3); },
       "text", "x<y", R"({"fg":"#a757ff","text":"x<y","z":3})"},
      {"a key given twice", [](Builder& b) { b.key("fg").integer(1).key("fg").string("#fff"); }, "text", "t",
       R"({"fg":"#fff","text":"t"})"},
      {"the last key among the members", [](Builder& b) { b.key("text").string("old").key("bg").integer(4); }, "text",
       "new", R"({"bg":4,"text":"new"})"},
      {"an empty last value", [](Builder& b) { b.key("fg").string("#a757ff"); }, "text", "",
       R"({"fg":"#a757ff","text":""})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder by_form;
    by_form.begin_array();
    by_form.begin_object();
    c.members(by_form);
    const Builder::Form form = by_form.take_form(by_form.intern(c.last_key));
    by_form.object(form, c.last_value).object(form, "second").object(form, c.last_value);
    by_form.end_array();
    const Value made = by_form.finish_value();

    Builder one_by_one;
    one_by_one.begin_array();
    for (const char* text : {c.last_value, "second", c.last_value}) {
      one_by_one.begin_object();
      c.members(one_by_one);
      one_by_one.key(c.last_key).string(text).end_object();
    }
    one_by_one.end_array();
    const Value expected = one_by_one.finish_value();

    EXPECT_EQ(json::to_json_text(made[0]), c.json);
    EXPECT_EQ(made, expected);
    EXPECT_EQ(json::to_json_text(made), json::to_json_text(expected));
    // Keys are found through the shape: the form's objects share the shape of the others.
    EXPECT_EQ(made[1].find(c.last_key)->as_string(), "second");
    EXPECT_EQ(made[1].size(), expected[1].size());
  }
}

// Values of other documents are shared: an owning one is kept alive by the new document, also when
// the builder is dropped before it finishes.
TEST(Builder, SharesValuesOfOtherDocuments) {
  Value inner =
      *json::parse(R"({"rows":[1,2,3],"name":"a name long enough not to be copied into the other document, surely"})");
  const char* name_bytes = inner.find("name")->as_string().data();
  Builder b;
  b.begin_object()
      .key("inner")
      .value(inner)
      .key("rows")
      .value(*inner.find("rows"))
      .key("n")
      .value(inner.find("name")->view())
      .end_object();
  const Value outer = b.finish_value();
  inner = Value();
  EXPECT_EQ(json::to_json_text(outer),
            R"({"inner":{"name":"a name long enough not to be copied into the other document, surely","rows":[1,2,3]},)"
            R"("n":"a name long enough not to be copied into the other document, surely","rows":[1,2,3]})");
  EXPECT_EQ(outer.find("inner")->find("name")->as_string().data(), name_bytes);
  {
    Builder unfinished;
    unfinished.begin_array().value(outer).value(outer);
  }
  EXPECT_EQ(outer.find("rows")->size(), 3u);
}

}  // namespace
