// Our events against those of expat (through Python's binding) on well-formed documents: generated
// ones and real SVG files. The intended differences are normalised away on our side: expat folds line
// ends, resolves references, normalises attribute values, merges CDATA into character data and reports
// no text outside the root element.
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/parse.hpp>
#include <json/value.hpp>
#include <json/writer.hpp>
#include <test_kit/run_command.hpp>
#include <unistd.h>

#include <xml/reader.hpp>
#include <xml/text.hpp>

namespace xml {
namespace {

namespace fs = std::filesystem;
using json::Value;

// A carriage return always yields one line feed, and a line feed right after it is swallowed. So
// "\r\n" and a lone "\r" each become "\n", while "\r\r\n" becomes two.
std::string fold_line_ends(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      out += '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Line ends folded, then literal white space made blanks, then references resolved; nothing when a
// reference is not one we resolve (an entity declared in a doctype, which expat expands).
std::optional<std::string> attribute_value(std::string_view raw) {
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t amp = raw.find('&', i);
    std::string literal = fold_line_ends(raw.substr(i, amp == std::string_view::npos ? raw.npos : amp - i));
    // Only literal white space turns into blanks, so this runs before the reference is appended:
    // "a\r\n&#10;b" becomes "a", a blank, a real line feed, "b". Doing it on the finished string
    // would lose that line feed.
    for (char& c : literal) {
      if (c == '\n' || c == '\t') c = ' ';
    }
    out += literal;
    if (amp == std::string_view::npos) break;
    const std::size_t semi = raw.find(';', amp);
    // An `&` with no `;` after it is reported to the caller in the same way as an unknown entity.
    if (semi == std::string_view::npos) return std::nullopt;
    const auto resolved = resolve_reference(raw.substr(amp + 1, semi - amp - 1), Range{});
    if (!resolved) return std::nullopt;
    out += *resolved;
    i = semi + 1;
  }
  return out;
}

// When `error` or `uses_declared_entities` is set, `events` holds only what came before the stop
// and must not be compared as a whole.
struct Ours {
  std::vector<Value> events;
  std::optional<std::string> error;  // a reading error
  bool uses_declared_entities = false;
};

// Turns our reader's events into arrays in the form the expat script prints. Character data is
// gathered in `text` across Text, CData and GeneralRef events and written as one "T" entry by
// flush, so "a&amp;<![CDATA[b]]>" gives the single text "a&b". Markup inside the root must flush
// first, or text would land after the tag that follows it.
Ours our_events(const std::string& doc) {
  MemorySource source(doc, 7);
  BufferedReader input(source);
  Reader reader(input);
  Ours ours;
  std::string text;
  const auto flush = [&]() {
    // expat reports nothing for an empty CDATA section.
    if (!text.empty()) ours.events.push_back(Value::array({"T", text}));
    text.clear();
  };
  // Gives a flat list, name then value, in document order. With nothing returned, the reason is
  // already stored in `ours`, and the caller only has to stop.
  const auto attributes = [&](const Event& e) -> std::optional<Value> {
    std::vector<Value> out;
    auto attrs = e.attributes();
    for (;;) {
      auto a = attrs.next();
      if (!a) {
        ours.error = a.error().message();
        return std::nullopt;
      }
      if (!*a) return Value::array(out);
      const auto value = attribute_value((*a)->value);
      if (!value) {
        ours.uses_declared_entities = true;
        return std::nullopt;
      }
      out.push_back(std::string((*a)->name));
      out.push_back(*value);
    }
  };
  for (;;) {
    auto e = reader.next();
    if (!e) {
      ours.error = e.error().message();
      return ours;
    }
    const std::uint64_t at = e->range().start;
    // White space between the prolog, the root and trailing comments arrives as Text at depth 0
    // and is dropped here, as expat does not report it.
    const bool inside = reader.depth() > 0;
    switch (e->kind()) {
      case EventKind::Start:
      case EventKind::Empty: {
        flush();
        const auto attrs = attributes(*e);
        if (!attrs) return ours;
        ours.events.push_back(Value::array({"S", at, e->name(), *attrs}));
        // An empty-element tag makes two entries: the start at the tag's first byte, the end at
        // the offset where the tag's range ends.
        if (e->kind() == EventKind::Empty) ours.events.push_back(Value::array({"E", e->range().end, e->name()}));
        break;
      }
      case EventKind::End:
        flush();
        ours.events.push_back(Value::array({"E", at, e->name()}));
        break;
      case EventKind::Text:
        if (inside) {
          text += fold_line_ends(e->content());
        }
        break;
      case EventKind::CData: text += fold_line_ends(e->content()); break;
      case EventKind::GeneralRef: {
        // The reference is resolved apart from the folding of literal text, so the carriage return
        // from `&#13;` survives, while a literal one becomes a line feed.
        const auto resolved = resolve_reference(e->name(), e->range());
        if (!resolved) {
          ours.uses_declared_entities = true;
          return ours;
        }
        text += *resolved;
        break;
      }
      case EventKind::Comment:
        // Text on the two sides of a comment stays in two entries: "a<!--c-->b" gives "a", the
        // comment, then "b".
        flush();
        ours.events.push_back(Value::array({"C", at, fold_line_ends(e->content())}));
        break;
      case EventKind::PI: {
        flush();
        // The content begins with the target name, so that is cut off first, then the white space
        // after it: `<?pi   lead?>` leaves "lead".
        std::string_view data = e->content().substr(e->name().size());
        while (!data.empty() && (data[0] == ' ' || data[0] == '\t' || data[0] == '\r' || data[0] == '\n')) {
          data.remove_prefix(1);
        }
        ours.events.push_back(Value::array({"P", at, e->name(), fold_line_ends(data)}));
        break;
      }
      case EventKind::Decl: {
        // Collected by name, so the entry below has a fixed order of fields. An absent version
        // becomes an empty string, an absent encoding null.
        std::map<std::string, std::string> pseudo;
        auto attrs = e->attributes();
        while (auto a = attrs.next()) {
          if (!*a) break;
          pseudo[std::string((*a)->name)] = std::string((*a)->value);
        }
        const Value encoding = pseudo.contains("encoding") ? Value(pseudo["encoding"]) : Value(nullptr);
        // Three states: -1 when not given, 1 for "yes", 0 for another value.
        const int standalone = !pseudo.contains("standalone") ? -1 : pseudo["standalone"] == "yes" ? 1 : 0;
        ours.events.push_back(Value::array({"D", at, pseudo["version"], encoding, standalone}));
        break;
      }
      // Compared by name alone, without an offset.
      case EventKind::DocType: ours.events.push_back(Value::array({"DT", e->name()})); break;
      // The last flush writes text still pending when the input ends.
      case EventKind::Eof: flush(); return ours;
    }
  }
}

// Random well-formed documents with the constructs both readers must agree on.
class Generator {
 public:
  // The seed fixes the sequence of draws, so a failing document can be made again from its number.
  // Adding or reordering a draw changes the documents that later draws produce.
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string document() {
    std::string out;
    // The UTF-8 byte order mark may only be the very first thing, and the XML declaration may
    // follow only it, so both come before the first misc call.
    if (chance(0.2)) out += "\xEF\xBB\xBF";
    if (chance(0.5)) {
      out += pick<std::string>({"<?xml version=\"1.0\"?>", "<?xml version='1.0' encoding='UTF-8'?>",
                                "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>"});
      out += pick<std::string>({"\n", "\r\n", ""});
    }
    misc(out);
    if (chance(0.3)) {
      // The quoted identifier, the entity value, the comment and the instruction hold `]` or `]>`,
      // so a search for the end of the doctype that ignores quoting would stop too early. The
      // entity is never referred to, which keeps its expansion out of the comparison.
      out += "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" 'x]>y'";
      if (chance(0.6)) {
        out += " [\n  <!ENTITY unused \"a]>'b\">\n  <!-- a ]> \" comment -->\n  <?pi in ] subset?>\n]";
      }
      out += ">\n";
    }
    misc(out);
    element(out, 0);
    misc(out);
    return out;
  }

 private:
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  int number(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  template <class T>
  T pick(std::initializer_list<T> items) {
    // number includes both its bounds, hence the size less one. The list must not be empty.
    return *(items.begin() + number(0, static_cast<int>(items.size()) - 1));
  }

  // Adds up to two pieces that are allowed outside the root element: comments, instructions and
  // white space.
  void misc(std::string& out) {
    for (int i = number(0, 2); i > 0; --i) {
      switch (number(0, 2)) {
        case 0: out += "<!-- note " + pick<std::string>({"a", "é", "<b> & ' \"", "\r\n x"}) + " -->"; break;
        case 1: out += "<?target " + pick<std::string>({"data", "a='1' b=\"2\"", "", "x\r\ny"}) + "?>"; break;
        case 2: out += pick<std::string>({"\n", "  ", "\r\n\t"}); break;
      }
    }
  }

  std::string name() {
    return pick<std::string>({"svg", "g", "text", "tspan", "span", "div", "pre", "svg:rect", "a-b.c_d", "é"});
  }

  // Returns one small piece for an attribute value or for element content. A raw `<` or a bare `&`
  // is never among them, since either would make the document malformed. `quote` matters only in
  // attributes.
  std::string piece_of_text(bool in_attribute, char quote) {
    switch (number(0, 9)) {
      case 0: return "&amp;";
      case 1: return pick<std::string>({"&lt;", "&gt;", "&apos;", "&quot;"});
      // `&#10;`, `&#9;` and `&#13;` stand for white space that must escape both line-end folding
      // and the change to blanks.
      case 2: return pick<std::string>({"&#x41;", "&#66;", "&#x1F600;", "&#10;", "&#9;", "&#13;"});
      case 3: return pick<std::string>({"\r\n", "\r", "\n", "\t"});
      case 4: return pick<std::string>({"é", "€", "😀", "»"});
      case 5: return ">";
      // In a value quoted with `"` this gives `'`, and the other way round, so the piece cannot
      // close the value.
      case 6: return in_attribute ? std::string(1, quote == '"' ? '\'' : '"') : std::string("]");
      default: return pick<std::string>({"a", "word", " ", "ls -al", "0"});
    }
  }

  void element(std::string& out, int depth) {
    const std::string tag = name();
    out += "<" + tag;
    std::vector<std::string> used;
    for (int i = number(0, 4); i > 0; --i) {
      const std::string attr = pick<std::string>({"class", "id", "style", "x", "data-exit-status", "xmlns:q"});
      // A repeated attribute name is not well-formed, so a second draw of the same name is skipped
      // and the tag gets fewer attributes than were drawn.
      if (std::find(used.begin(), used.end(), attr) != used.end()) continue;
      used.push_back(attr);
      const char quote = chance(0.5) ? '"' : '\'';
      out += pick<std::string>({" ", "\n  ", "\t"}) + attr + pick<std::string>({"=", " = ", "=\r\n"}) + quote;
      for (int k = number(0, 4); k > 0; --k) out += piece_of_text(true, quote);
      out += quote;
    }
    // Ends the recursion: the root is at depth 0 and an element at depth 6 is always empty, so at
    // most seven levels are nested.
    if (depth > 5 || chance(0.15)) {
      out += pick<std::string>({"/>", " />"});
      return;
    }
    out += ">";
    for (int i = number(0, 5); i > 0; --i) {
      switch (number(0, 6)) {
        case 0:
        case 1: element(out, depth + 1); break;
        // Covers a section with no text, markup that must stay literal, and a near miss of the
        // closing `]]>`.
        case 2: out += "<![CDATA[" + pick<std::string>({"", "<x>&amp;", "] ]>", "\r\nraw"}) + "]]>"; break;
        case 3: out += "<!--" + pick<std::string>({"", " c ", "<tag>", "-x"}) + "-->"; break;
        case 4: out += "<?pi " + pick<std::string>({"", "d", "  lead"}) + "?>"; break;
        default:
          for (int k = number(1, 5); k > 0; --k) out += piece_of_text(false, 0);
      }
    }
    // White space is allowed after the name in an end tag, but not before it.
    out += "</" + tag + pick<std::string>({"", " ", "\r\n\t"}) + ">";
  }

  std::mt19937 rng_;
};

std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// Both lists of events as JSON text, where the test shows a difference line by line.
std::string text_of(const std::vector<Value>& ours) { return json::to_json_text(Value::array(ours)); }
std::string text_of(const Value& expat) { return json::to_json_text(expat.find("events").value_or(Value())); }

// expat's line for each file, by path: its events or its error.
std::map<std::string, Value> expat_events(const std::vector<fs::path>& files) {
  std::map<std::string, Value> out;
  std::string command = python() + " " + QUENDLE_SOURCE_DIR "/support/xml/tests/oracle/expat_events.py";
  std::string args;
  for (std::size_t i = 0; i < files.size(); ++i) {
    args += " '" + files[i].string() + "'";
    // Keep each command line well below the system's limit.
    if (args.size() > 60000 || i + 1 == files.size()) {
      const std::string all = test_kit::run_command(command + args).output;
      std::size_t start = 0;
      while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        // For a last line without a line feed, `end` is npos and substr cuts the huge length down
        // to the rest of the output; the loop then breaks below.
        const auto line = json::parse(std::string_view(all).substr(start, end - start));
        EXPECT_TRUE(line) << line.error().message();
        // Stops with the results so far, so the map has fewer entries than there are files.
        if (!line) return out;
        out[std::string(line->find("file").value_or(Value()).as_string())] = *line;
        if (end == std::string::npos) break;
        start = end + 1;
      }
      args.clear();
    }
  }
  return out;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a scratch directory named after the process id, so that test processes running
// side by side do not overwrite each other's documents. It is deleted with its contents after the
// test.
class Differential : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("xml-differential-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(Differential, GeneratedDocumentsAgreeWithExpat) {
  std::vector<fs::path> files;
  std::vector<std::string> docs;
  for (unsigned seed = 0; seed < 400; ++seed) {
    docs.push_back(Generator(seed).document());
    files.push_back(dir_ / ("doc" + std::to_string(seed) + ".xml"));
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the script reads it. Binary mode keeps "\r\n" and the byte offsets unchanged.
    std::ofstream(files.back(), std::ios::binary) << docs.back();
  }
  const auto theirs = expat_events(files);
  // A missing interpreter or a script that stopped early shows up here, before the lookups by
  // path.
  ASSERT_EQ(theirs.size(), files.size()) << "python3 with expat is needed";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Value& expat = theirs.at(files[i].string());
    ASSERT_FALSE(expat.contains("error"))
        << "generated a document expat rejects: " << expat.find("error")->as_string() << "\n"
        << docs[i];
    const Ours ours = our_events(docs[i]);
    ASSERT_FALSE(ours.error) << *ours.error << "\n" << docs[i];
    // The generator writes only predefined and numeric references, so each of them must be
    // resolved.
    ASSERT_FALSE(ours.uses_declared_entities);
    EXPECT_EQ(text_of(ours.events), text_of(expat)) << docs[i];
  }
}

TEST_F(Differential, WhatWeRejectExpatRejectsToo) {
  // Damaged documents: where our reader fails, expat must fail as well (the reverse does not hold: we
  // check less, by design).
  std::vector<fs::path> files;
  std::vector<std::string> docs;
  std::mt19937 rng(7);
  for (unsigned seed = 0; seed < 400; ++seed) {
    // Seeds from 1000 on give other documents than the test above uses.
    std::string doc = Generator(1000 + seed).document();
    const auto at = std::uniform_int_distribution<std::size_t>(0, doc.size() - 1)(rng);
    // The seed picks the damage in turn: cut the document at `at`, drop one byte, or insert one of
    // ten markup characters. Seed 2, for example, inserts `&`.
    switch (seed % 3) {
      case 0: doc.resize(at); break;
      case 1: doc.erase(at, 1); break;
      case 2: doc.insert(at, 1, "<>&;'\"/!-]"[seed % 10]); break;
    }
    // Damage can leave a document our reader accepts, and `&amp;` cut to `&mp;` merely counts as
    // an unknown entity. Neither says anything about this rule, so both are passed over.
    if (!our_events(doc).error) continue;
    docs.push_back(doc);
    files.push_back(dir_ / ("bad" + std::to_string(seed) + ".xml"));
    std::ofstream(files.back(), std::ios::binary) << doc;
  }
  // Guards against a test that passes because hardly any document was rejected.
  ASSERT_GT(files.size(), 50u);
  const auto theirs = expat_events(files);
  ASSERT_EQ(theirs.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(theirs.at(files[i].string()).contains("error")) << our_events(docs[i]).error.value() << "\n" << docs[i];
  }
}

TEST_F(Differential, RealSvgFilesAgreeWithExpat) {
  std::vector<fs::path> files;
  const fs::path icons = "/usr/share/icons";
  if (!fs::exists(icons)) GTEST_SKIP() << "no SVG files installed under " << icons;
  for (const auto& entry : fs::recursive_directory_iterator(icons)) {
    if (entry.is_regular_file() && entry.path().extension() == ".svg") files.push_back(entry.path());
    // Limits the running time. Directory order is unspecified, so which files make up the 2000 can
    // differ between machines.
    if (files.size() >= 2000) break;
  }
  if (files.empty()) GTEST_SKIP() << "no SVG files installed under " << icons;
  const auto theirs = expat_events(files);
  std::size_t compared = 0;
  for (const fs::path& file : files) {
    const Value& expat = theirs.at(file.string());
    // Installed files need not be well-formed; those expat rejects give nothing to compare with.
    if (expat.contains("error")) continue;
    const std::string doc = slurp(file);
    const Ours ours = our_events(doc);
    ASSERT_FALSE(ours.error) << file << ": " << *ours.error;
    // Our events stop at the first reference we cannot resolve, while expat goes on with its
    // expansion, so the lists cannot match.
    if (ours.uses_declared_entities) continue;
    EXPECT_EQ(text_of(ours.events), text_of(expat)) << file;
    ++compared;
  }
  // The skips above must stay the exception: with 2000 files, at least 1001 have to be compared in
  // full.
  EXPECT_GT(compared, files.size() / 2);
}

}  // namespace
}  // namespace xml
