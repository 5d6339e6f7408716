// Writing the template data: what a failure leaves behind.
#include "template_output.hpp"

#include <filesystem>

#include <gtest/gtest.h>
#include <tracing/testing.hpp>

#include "program.hpp"
#include "quendle/svg/font/font_embedder.hpp"
#include "styled_text/styled_string.hpp"

namespace quendle::cli {
namespace {

using testing::read_file_text;
using testing::ScratchDir;
using testing::write_file_text;

// Counts its calls; fails when told to.
class CountingEmbedder final : public svg::FontEmbedder {
 public:
  // The counter belongs to the test and must outlive this object, since the embedder itself is
  // handed over to the options and the test reads the count afterwards.
  CountingEmbedder(int& calls, bool fail) : calls_(calls), fail_(fail) {}
  std::string debug_form() const override { return "CountingEmbedder"; }
  // A const method may still raise the count: constness covers the reference, not the int it
  // refers to.
  std::expected<svg::EmbeddedFont, error_chain::Error> embed_font(svg::UsedChars) const override {
    ++calls_;
    // An error with a cause of its own, so that the report has a chain to print.
    if (fail_) return std::unexpected(error_chain::Error("no glyphs today", error_chain::Error("the font is shy")));
    return svg::EmbeddedFont{.family_name = "Test Mono", .metrics = {}, .faces = {}};
  }

 private:
  int& calls_;
  bool fail_;
};

// One interaction made without an exit status, which is why the data written from it ends with a
// null exit_status.
Transcript one_line_transcript() {
  Transcript transcript;
  transcript.add_interaction(
      Interaction::create(UserInput::command("echo hi"), *styled_text::StyledString::from_ansi("hi\n")));
  return transcript;
}

// The options own the embedder through a unique_ptr, so the counter is the test's remaining view
// of it.
svg::TemplateOptions options_with_embedder(int& calls, bool fail) {
  svg::TemplateOptions options;
  options.font_embedder = std::make_unique<CountingEmbedder>(calls, fail);
  return options;
}

// write_handlebars_data into a destination made ready for `path`.
std::expected<void, error_chain::Error> write_data(const svg::TemplateOptions& options, const Transcript& transcript,
                                                   const std::filesystem::path& path) {
  // Preparing comes before rendering. For a failed rendering to leave the path untouched, this
  // step must neither empty an existing file nor create a missing one.
  auto destination = Destination::prepare(path);
  if (!destination) return std::unexpected(std::move(destination.error()));
  return write_handlebars_data(options, transcript, *destination);
}

TEST(WriteHandlebarsData, ReplacesAnExistingFileWithTheCompactText) {
  ScratchDir dir;
  const std::string path = dir / "data.json";
  // Far longer than the new text, so old bytes left behind it would make the ends_with check fail.
  write_file_text(path, std::string(100000, 'x'));
  ASSERT_TRUE(write_data(svg::TemplateOptions{}, one_line_transcript(), path));
  const std::string text = read_file_text(path);
  EXPECT_TRUE(text.starts_with("{\"creator\":{\"name\":\"quendle\",")) << text;
  EXPECT_TRUE(text.ends_with("\"exit_status\":null,\"failure\":false}],\"has_failures\":false}")) << text;
}

TEST(WriteHandlebarsData, AFailedEmbeddingLeavesTheFileAsItWas) {
  ScratchDir dir;
  // An existing file stays as it was, a missing one is not made.
  const std::string existing = dir / "existing.json";
  write_file_text(existing, "old");
  // A fresh counter, log capture and set of options for each path keep the two runs apart.
  for (const std::string& path : {existing, dir / "new.json"}) {
    int calls = 0;
    tracing::testing::Capture logs("error");
    auto result = write_data(options_with_embedder(calls, true), one_line_transcript(), path);
    ASSERT_FALSE(result);
    // The message "no glyphs today" appears twice because the font embedding error quotes its
    // cause, which is then listed as the next link.
    EXPECT_EQ(result.error().report(),
              "cannot render data for Handlebars template\n\nCaused by:\n    0: font embedding error: no glyphs "
              "today\n    1: no glyphs today\n    2: the font is shy");
    // The embedder was really reached, and was not tried again after failing.
    EXPECT_EQ(calls, 1);
    // Only the data's own error event: this step logs none of its own.
    ASSERT_EQ(logs.events().size(), 1u);
    EXPECT_EQ(logs.events()[0].target, "quendle::svg");
  }
  EXPECT_EQ(read_file_text(existing), "old");
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path(), existing);
  EXPECT_FALSE(std::filesystem::exists(dir / "new.json"));
}

// Every write to /dev/full fails with ENOSPC, error 28 on Linux, while opening it succeeds.
TEST(WriteHandlebarsData, ReportsAFailedWrite) {
  // A full disk: the buffered text fails when it is handed on.
  auto result = write_data(svg::TemplateOptions{}, one_line_transcript(), std::filesystem::path("/dev/full"));
  ASSERT_FALSE(result);
  // The heading names the write and the path, unlike the rendering failure above, so the two can
  // be told apart.
  EXPECT_EQ(result.error().report(),
            "cannot write Handlebars data to `/dev/full`\n\nCaused by:\n    No space left on device (os error 28)");
}

}  // namespace
}  // namespace quendle::cli
