/*
 * Renders transcripts and template snippets for the tests, and runs outside programs on the images
 * to check them or to see what they look like. An SVG text goes into a file with a unique name, a
 * shell command runs xmllint, Chromium or rsvg-convert on it, and the answer comes back as an exit
 * code, printed text or a PNG that is decoded here into RGBA pixels. Template errors are returned
 * as text, while a program that gives no usable answer is reported as a test failure at the place
 * of the call.
 */
#include "support.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <test_kit/run_command.hpp>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "styled_text/styled_string.hpp"
#include "svg/template/embedded_templates.hpp"
#include "svg/helpers/register_helpers.hpp"

namespace template_test {
namespace {

// A file that cannot be opened gives an empty string. read_png turns that down as too short, so a
// program that wrote no picture ends up as a missing image.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::string& path, std::string_view text) {
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before another program opens it.
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Runs a shell command; its exit code (-1 when it did not exit) and what it printed, errors included.
std::pair<int, std::string> run(const std::string& command) {
  auto result = test_kit::run_command(command + " 2>&1");
  return {result.exit_code.value_or(-1), std::move(result.output)};
}

// Reads four bytes, highest first, as PNG stores its numbers: 00 00 01 2C gives 300. The casts
// come before the shifts because a byte is promoted to int, where a shift by 24 could reach the
// sign bit.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The Paeth predictor of PNG: of left, above and upper left, the one nearest to a + b - c. For 10,
// 20 and 12 that sum is 18, the distances are 8, 2 and 6, and 20 is taken. Ties go to a, then b,
// and this order must match the encoder's.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

// Makes a name and no file. The process id keeps test processes running side by side apart, and
// the atomic counter keeps calls within one process apart. A slash in a test name, as
// parameterized tests have, would be taken for a directory and is replaced.
std::string temp_path(std::string_view suffix) {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path dir = std::filesystem::path(QUENDLE_BINARY_DIR) / "template_test_output";
  std::filesystem::create_directories(dir);
  return (dir / (name + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + std::string(suffix)))
      .string();
}

svg_test::Step step(std::string input, std::string ansi_output, std::optional<std::int32_t> status) {
  return svg_test::Step{
      .input = std::move(input), .output = *styled_text::StyledString::from_ansi(ansi_output), .exit_status = status};
}

// Gives the first capture group of the first match, so the pattern needs a group in parentheses.
std::string find(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return "<none>";
  return m[1];
}

void expect_well_formed(std::string_view svg) {
  const std::string path = temp_path(".svg");
  write_file(path, svg);
  const auto [status, output] = run("xmllint --noout '" + path + "'");
  EXPECT_EQ(status, 0) << "xmllint on " << path << ":\n" << output;
  // The file stays when the check fails, so the path in the message can be opened.
  if (status == 0) std::filesystem::remove(path);
}

std::string render(const quendle::svg::Template& tpl, const quendle::Transcript& transcript) {
  std::string out;
  handlebars::StringWriter writer(out);
  const auto r = tpl.render(transcript, writer);
  if (!r) return "error: " + r.error().message();
  // Only a complete rendering is checked; an error returns above as text, and the caller has to
  // look for its prefix.
  expect_well_formed(out);
  return out;
}

std::string render_with_partials(std::string_view text, const json::Value& data) {
  // Built once, on the first call, and shared by the later ones. In strict mode a name missing
  // from the data is an error and does not render as nothing.
  static const handlebars::Registry registry = [] {
    handlebars::Registry r;
    r.set_strict_mode(true);
    quendle::svg::helpers::register_helpers(r);
    auto helpers = handlebars::Template::compile(quendle::svg::embedded::helpers_partial());
    EXPECT_TRUE(helpers);
    r.register_template("_helpers", *helpers);
    return r;
  }();
  // The members' keys are views: the map must outlive the object made of them.
  const quendle::svg::LayoutConstants layout = quendle::svg::layout_constants();
  std::vector<json::Member> constants;
  for (const auto& [name, value] : layout) constants.push_back({name, json::Value(value)});
  // The given members are copied so that "const" can be added beside them; data has to be an
  // object.
  std::vector<json::Member> members(data.members().begin(), data.members().end());
  members.push_back({"const", json::Value::object(constants)});
  const json::Value full = json::Value::object(members);
  auto tpl = handlebars::Template::compile(text);
  if (!tpl) return "compile error: " + tpl.error().message();
  auto out = registry.render_template_to_string(*tpl, full);
  if (!out) return "error: " + out.error().message();
  return *out;
}

// Ignores the characters asked for. The answer varies only with the object's two fields, the bold
// spacing and whether a second face is added, so tests can rely on the rest.
std::expected<quendle::svg::EmbeddedFont, error_chain::Error> StubEmbedder::embed_font(quendle::svg::UsedChars) const {
  quendle::svg::EmbeddedFont font;
  font.family_name = "Stub Mono";
  font.metrics = quendle::svg::FontMetrics{2048, 1229, 1900, -500, bold_spacing_, 0.0};
  font.faces.push_back({"font/woff2", {1, 2, 3}, std::nullopt, std::nullopt});
  if (with_bold_) font.faces.push_back({"font/woff2", {4, 5, 6}, true, std::nullopt});
  return font;
}

// Packs a pixel as 0xRRGGBBAA, so opaque red is 0xff0000ff. x and y must lie inside the image.
std::uint32_t Image::pixel(std::size_t x, std::size_t y) const {
  const std::uint8_t* p = &rgba[(y * width + x) * 4];
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Counts the pixels in rows y0 up to, but not including, y1 that differ clearly from the
// background; rows below the image are skipped. Alpha is left out, as the shifts start at 8. A
// pixel off by 16 in each colour sums to 48 and is not counted, one off by 17 sums to 51 and is.
std::size_t Image::lit(std::size_t y0, std::size_t y1, std::uint32_t background) const {
  std::size_t n = 0;
  for (std::size_t y = y0; y < y1 && y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::uint32_t p = pixel(x, y);
      int diff = 0;
      for (int shift = 8; shift < 32; shift += 8)
        diff += std::abs(int((p >> shift) & 0xff) - int((background >> shift) & 0xff));
      if (diff > 48) ++n;
    }
  }
  return n;
}

std::optional<Image> read_png(const std::string& path) {
  const std::string file = read_file(path);
  const auto* data = reinterpret_cast<const std::uint8_t*>(file.data());
  if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  Image image;
  int color_type = 0;
  std::string compressed;
  // A chunk is a length, a four-letter type, the data and a checksum, four bytes for each part but
  // the data, hence the step of 12 + len.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t len = be32(data + at);
    const std::string type = file.substr(at + 4, 4);
    const std::uint8_t* body = data + at + 8;
    if (type == "IHDR") {
      image.width = be32(body);
      image.height = be32(body + 4);
      // 8-bit RGB or RGBA, not interlaced: what Chromium and rsvg-convert write.
      if (body[8] != 8 || body[12] != 0) return std::nullopt;
      color_type = body[9];
      if (color_type != 2 && color_type != 6) return std::nullopt;
    } else if (type == "IDAT") {
      // The chunks hold one zlib stream cut at arbitrary places, so they are joined in order
      // before inflating.
      compressed.append(reinterpret_cast<const char*>(body), len);
    } else if (type == "IEND") {
      break;
    }
    at += 12 + len;
  }
  const std::size_t channels = color_type == 6 ? 4 : 3;
  const std::size_t stride = image.width * channels;
  // Every row has one filter byte in front: an RGB image 10 pixels wide has a stride of 30 and
  // takes 31 bytes a row.
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf raw_len = raw.size();
  if (uncompress(raw.data(), &raw_len, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
      raw_len != raw.size()) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> pixels(stride * image.height);
  // Rows go from top to bottom and bytes from left to right, because the filters refer to bytes
  // already restored, not to those in the stream.
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &pixels[y * stride];
    const std::uint8_t* up = y > 0 ? &pixels[(y - 1) * stride] : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // The left neighbour is the same channel one pixel back, not the byte before. Neighbours
      // outside the image count as 0.
      const int a = i >= channels ? out[i - channels] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= channels ? up[i - channels] : 0;
      int v = in[i];
      switch (filter) {
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) / 2; break;
        case 4: v += paeth(a, b, c); break;
        default: break;
      }
      // The sum wraps modulo 256, as the filters require: 200 + 100 becomes 44. Working in int
      // keeps a + b whole for the average above.
      out[i] = static_cast<std::uint8_t>(v);
    }
  }
  image.rgba.resize(image.width * image.height * 4);
  for (std::size_t i = 0; i < image.width * image.height; ++i) {
    for (std::size_t ch = 0; ch < 3; ++ch) image.rgba[i * 4 + ch] = pixels[i * channels + ch];
    image.rgba[i * 4 + 3] = channels == 4 ? pixels[i * channels + 3] : 255;
  }
  return image;
}

namespace {

// Headless Chromium with a fresh profile and nothing of its own going on; without its sandbox only
// where it cannot have one (as root).
std::string chromium_command(const std::string& profile) {
  // The time limit ends a browser that hangs, so a test fails and does not wait forever.
  std::string command =
      "timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking"
      " --disable-component-update --disable-sync --hide-scrollbars --user-data-dir='" +
      profile + "'";
  if (::geteuid() == 0) command += " --no-sandbox";
  return command;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<Image> chromium_screenshot(std::string_view svg, int width, int height) {
  const std::string svg_path = temp_path(".svg");
  const std::string png_path = temp_path(".png");
  const std::string profile = temp_path(".profile");
  write_file(svg_path, svg);
  // A small window gets a viewport shorter than asked for (headless Chromium keeps a minimum window
  // height), so the window is made tall enough and the picture cut to the size asked for.
  const int window_height = std::max(height, 400);
  const auto [status, output] =
      run(chromium_command(profile) + " --screenshot='" + png_path + "' --window-size=" + std::to_string(width) + "," +
          std::to_string(window_height) + " 'file://" + svg_path + "'");
  std::filesystem::remove_all(profile);
  // The picture decides, not the exit status, which only goes into the message.
  auto image = read_png(png_path);
  if (!image) {
    ADD_FAILURE() << "chromium gave no screenshot (status " << status << "):\n" << output;
    return image;
  }
  image->height = std::min<std::size_t>(image->height, static_cast<std::size_t>(height));
  // Rows are stored from the top, so shortening the buffer cuts at the bottom: for a height of 100
  // the window is 400 high and rows 100 to 399 go.
  image->rgba.resize(image->width * image->height * 4);
  return image;
}

std::optional<std::string> chromium_evaluate(std::string_view svg, std::string_view expression) {
  // The script writes its answer, percent-encoded (so without "@"), between two "@@" into an element of
  // its own, and Chromium prints the document as the script left it. The script's text, printed too,
  // holds no "@@".
  const std::size_t end = svg.rfind("</svg>");
  if (end == std::string_view::npos) {
    ADD_FAILURE() << "no </svg> in the image";
    return std::nullopt;
  }
  // The expression is the body of a function, so it has to use return to give a value. CDATA lets
  // it hold brackets and ampersands in XML, but it must not contain the CDATA end mark. Waiting
  // for the fonts makes measurements see them loaded.
  const std::string script =
      "<script><![CDATA[\n"
      "window.addEventListener('load', () => document.fonts.ready.then(() => {\n"
      "  let answer;\n"
      "  try { answer = 'ok:' + String((() => { " +
      std::string(expression) +
      " })()); }\n"
      "  catch (e) { answer = 'thrown:' + e; }\n"
      "  const out = document.createElementNS('http://www.w3.org/2000/svg', 'desc');\n"
      "  out.textContent = '@' + '@answer:' + encodeURIComponent(answer) + '@' + '@';\n"
      "  document.documentElement.appendChild(out);\n"
      "}));\n"
      "]]></script>";
  const std::string svg_path = temp_path(".svg");
  const std::string profile = temp_path(".profile");
  write_file(svg_path, std::string(svg.substr(0, end)) + script + std::string(svg.substr(end)));
  const auto [status, output] =
      run(chromium_command(profile) + " --virtual-time-budget=10000 --dump-dom 'file://" + svg_path + "'");
  std::filesystem::remove_all(profile);
  const std::string mark = "@@answer:";
  const std::size_t from = output.find(mark);
  const std::size_t to = from == std::string::npos ? from : output.find("@@", from + mark.size());
  if (to == std::string::npos) {
    ADD_FAILURE() << "chromium gave no answer (status " << status << "):\n" << output;
    return std::nullopt;
  }
  std::string answer;
  // Decodes byte by byte, so %C3%A9 becomes the two bytes of one UTF-8 character. A percent sign
  // without two hex digits after it is kept as it is.
  for (std::size_t i = from + mark.size(); i < to; ++i) {
    if (output[i] == '%' && i + 2 < to && hex_digit(output[i + 1]) >= 0 && hex_digit(output[i + 2]) >= 0) {
      answer += static_cast<char>(hex_digit(output[i + 1]) * 16 + hex_digit(output[i + 2]));
      i += 2;
    } else {
      answer += output[i];
    }
  }
  // The prefix tells a value from an exception, whose text is reported; it is cut off before the
  // answer is returned.
  if (!answer.starts_with("ok:")) {
    ADD_FAILURE() << "the script failed: " << answer;
    return std::nullopt;
  }
  return answer.substr(3);
}

// Takes no size, unlike the Chromium screenshot: the picture comes out as large as rsvg-convert
// makes it.
std::optional<Image> rsvg_render(std::string_view svg) {
  const std::string svg_path = temp_path(".svg");
  const std::string png_path = temp_path(".png");
  write_file(svg_path, svg);
  const auto [status, output] = run("rsvg-convert '" + svg_path + "' -o '" + png_path + "'");
  auto image = read_png(png_path);
  if (!image) ADD_FAILURE() << "rsvg-convert gave no image (status " << status << "):\n" << output;
  return image;
}

}  // namespace template_test
