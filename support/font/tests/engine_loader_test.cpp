// This program does not link the engine: the library looks for the module beside it, where the
// build does not put it (the module goes beside the program that ships it), and the tests load the
// built module by its path.

#include "engine_loader.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "font/face.hpp"
#include "fonts.hpp"

namespace {

using font::detail::load_engine;
using testing::HasSubstr;
using testing::StartsWith;

// Of the built module's path just the file name is used; the folder comes from the running test
// program. canonical() resolves symbolic links, as the kernel does for /proc/self/exe.
TEST(EngineLoader, LooksForTheModuleBesideTheProgramsFile) {
  const auto path = font::detail::module_path();
  ASSERT_TRUE(path.has_value()) << path.error().message();
  EXPECT_EQ(*path, (std::filesystem::canonical("/proc/self/exe").parent_path() /
                    std::filesystem::path(FONT_ENGINE_MODULE_PATH).filename())
                       .string());
}

TEST(EngineLoader, WithoutTheModuleEveryFontCallFailsAndSaysWhy) {
  const std::string path = *font::detail::module_path();
  // A module left beside the test program would load and make the expected failure vanish, so this
  // is checked first.
  ASSERT_FALSE(std::filesystem::exists(path)) << "this test needs no module beside it: " << path;
  // Error's equality follows the chain of causes, so this compares the loader's reason as well as
  // the fixed message.
  const font::Error expected("font support is not available",
                             font::Error(path + ": cannot open shared object file: No such file or directory"));
  // engine() keeps its first result for the process; the second pass checks that the kept failure
  // still carries both message and cause.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto face = font::Face::parse(font_test::read_file(font_test::kMono));
    ASSERT_FALSE(face.has_value());
    EXPECT_EQ(face.error(), expected);
  }
}

TEST(EngineLoader, RefusesWhatIsNotTheModule) {
  // dladdr names the file that holds fclose, the C library. That is a genuine shared object
  // without the engine's entry point, so dlopen succeeds and the failure comes from dlsym.
  Dl_info libc{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::fclose), &libc), 0);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/nonexistent/libfont_engine.so", "cannot open shared object file: No such file or directory"},
      {font_test::kMono, ""},  // the loader's own words for a file that is not a shared object
      {libc.dli_fname, "undefined symbol: font_engine_v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto engine = load_engine(c.path);
    ASSERT_FALSE(engine.has_value());
    EXPECT_EQ(engine.error().message(), "font support is not available");
    ASSERT_NE(engine.error().cause(), nullptr);
    // The loader puts the file's path before its reason, whether opening the file or finding the
    // symbol failed.
    EXPECT_THAT(engine.error().cause()->message(), StartsWith(c.path + ": "));
    EXPECT_THAT(engine.error().cause()->message(), HasSubstr(c.reason));
  }
}

// Calls the function table directly, without Face, so the handles and byte buffers are handed back
// by hand.
TEST(EngineLoader, TheBuiltModuleParsesAndWritesFaces) {
  const auto engine = load_engine(FONT_ENGINE_MODULE_PATH);
  ASSERT_TRUE(engine.has_value()) << engine.error().message();
  ASSERT_EQ((*engine)->version, FONT_ENGINE_VERSION);

  const font_test::Bytes bytes = font_test::read_file(font_test::kMono);
  font_engine_face_info info{};
  font_engine_bytes error{};
  font_engine_face* face = (*engine)->parse(bytes.data(), bytes.size(), &info, &error);
  ASSERT_NE(face, nullptr);
  // The name comes with a size and points into the face, so it is read before destroy.
  EXPECT_EQ(std::string(info.family_name, info.family_name_size), "DejaVu Sans Mono");
  EXPECT_EQ(info.monospace_advance, 1233);
  EXPECT_GT((*engine)->glyph(face, U'A'), 0u);

  const std::uint32_t chars[] = {U'A', U'z'};
  font_engine_face_info cut_info{};
  // The subset is a face of its own, with its own handle and info; the source face stays valid and
  // both are destroyed below.
  font_engine_face* cut = (*engine)->subset(face, chars, 2, &cut_info, &error);
  ASSERT_NE(cut, nullptr);
  EXPECT_LT(cut_info.glyph_count, info.glyph_count);
  font_engine_bytes file{};
  ASSERT_TRUE((*engine)->write_woff2(cut, &file, &error));
  // The file starts with the WOFF2 signature, which is not null-terminated here, hence the
  // explicit length of 4.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), 4), "wOF2");
  (*engine)->release(file);
  (*engine)->destroy(cut);
  (*engine)->destroy(face);

  // Twelve bytes are as long as an sfnt header, so the data is refused for its signature and not
  // for being too short.
  const std::uint8_t junk[] = {'j', 'u', 'n', 'k', 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ((*engine)->parse(junk, sizeof junk, &info, &error), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(error.data), error.size),
            "not an OpenType, TrueType or WOFF2 font (unknown signature)");
  (*engine)->release(error);
}

}  // namespace
