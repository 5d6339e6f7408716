/*
 * Declares the rendering options to the argument parser, reads the matches back into a
 * `TemplateArgs` and prints that record for debugging. The two halves meet in the string ids: an
 * id registered by `augment_args` is looked up again by `from_arg_matches`, under the value type
 * that its parser yields. Default values come from a default-constructed record, are written out
 * by `value_text` and go through the option's own parser again, so the two must agree on the form.
 * Options with a default text and flags are read as required, the others as optional or as a list.
 */
#include "template_args.hpp"

#include <cli_args/number.hpp>
#include <fmt/format.h>
#include <debug_text/debug_struct.hpp>

#include "quendle/svg/data/data.hpp"
#include "reading.hpp"

namespace quendle::cli {

namespace {

using cli_args::Arg;
using cli_args::Arity;
using Positive = svg::NonZero<std::uint64_t>;

// Builds the parser shared by `width`, `scroll` and `hard_wrap`. It yields the non-zero type
// rather than a bare integer, and the fields that are read back must have that same type, because
// a lookup under another type finds nothing.
cli_args::ValueParser positive_value() {
  return cli_args::utf8_value<Positive>([](std::string_view text) -> std::expected<Positive, std::string> {
    // Works in two steps: the text becomes a plain number or an error message, then the number is
    // wrapped. For `--width 720` the first step gives 720 and the second a non-zero 720.
    auto n = cli_args::parse_positive_u64(text);
    // The number parser's message is handed on unchanged, with nothing added about the option.
    if (!n) return std::unexpected(std::move(n.error()));
    // The result of `create` is dereferenced without a test of its own. That rests on the step
    // above having turned zero away, so a parser that lets zero through must not be put in its
    // place.
    return *Positive::create(*n);
  });
}

// The texts that the options' value parsers read back as their initial values: the default texts.
std::string value_text(svg::NonZero<std::uint64_t> n) { return std::to_string(n.get()); }
// The shortest form that reads back the same, without a fraction when there is none: 0.7, 4.
std::string value_text(double v) { return fmt::format("{}", v); }
// Written in seconds whatever the size: four seconds give "4s" and 500 milliseconds give "0.5s".
// The suffix is needed for the text to state its unit when the duration parser reads it back.
std::string value_text(const cli_args::Duration& d) { return value_text(d.as_secs_f64()) + "s"; }
// The number is followed directly by its unit, so 1.2 ems give "1.2em" and 18 pixels give "18px".
// Whatever is not `Ems` is written as pixels; a further unit would need a case of its own here.
std::string value_text(const CssLength& length) {
  return value_text(length.value) + (length.unit == CssLength::Unit::Ems ? "em" : "px");
}

// An option that stands for `Member` of the rendering options, which the configuration file sets under
// the same key: the file replaces such options, so they cannot be given together with --config-path.
// A member that the file does not read does not compile.
template <auto Member>
Arg replaced_by_config(Arg arg) {
  // The key is only tested for being there and is not stored in `arg`, so an option may be called
  // something else than its member: `window_title` stands for `window`, while `blink_interval` and
  // `blink_opacity` both stand for `blink`.
  static_assert(!svg::field_key(Member).empty());
  // Appended rather than assigned, so that conflicts already listed are kept: `hard_wrap` arrives
  // with `no_wrap` and leaves with both `no_wrap` and `config_path`.
  arg.conflicts.emplace_back("config_path");
  return arg;
}

}  // namespace

// Registers the options in one chain of calls, in the order of the record's fields. An id is a
// plain string that is repeated in `from_arg_matches` and in the `needs` and `conflicts` lists of
// other options, so the compiler does not notice when one of these places is missed in a renaming.
void TemplateArgs::augment_args(cli_args::Command& command) {
  // Made once, for both subcommands.
  static const TemplateArgs defaults;
  // Held as a string so that it can be joined with `+` into the long help of `config_path` and
  // `template_path`, which both point to a section of the same page.
  const std::string repo(svg::CreatorData::current().repo);
  // Serves as the short help and as the first sentence of the long one. It has no final period
  // because the long help adds one before its second paragraph.
  const std::string config_help = "Path to the configuration TOML file";
  // Used twice in the same way, and for the same reason without a final period.
  const std::string template_help =
      "Path to a custom Handlebars template to use. `-` means not to use a template at all, and instead output JSON "
      "data that would be fed to a template";
  using Options = svg::TemplateOptions;
  // The arity decides how an option is read back. `ZeroOrOne` (`line_numbers`, `window_title`,
  // `scroll`) needs the nested optional fields, `Flag` a bool, and `Repeated` a list; with the
  // delimiter of `embed_font`, "a.ttf:b.ttf" stands for two paths. `continued_mark` and the three
  // `scroll_` options have no conflict with `config_path` of their own, but they need
  // `line_numbers` or `scroll`, which do have it.
  command
      .arg(Arg{.id = "config_path",
               .long_name = "config-path",
               .value_name = "CONFIG_PATH",
               .parser = cli_args::path_value(),
               .help = config_help,
               .long_help = config_help + ".\n\nSee " + repo + "#configuration-file for the format of the file."})
      .arg(replaced_by_config<&Options::palette>(Arg{.id = "palette",
                                                     .long_name = "palette",
                                                     .short_name = 'p',
                                                     .value_name = "PALETTE",
                                                     .default_text = std::string(svg::palette_name(defaults.palette)),
                                                     .parser = palette_value(),
                                                     .help = "Color palette to use"}))
      .arg(replaced_by_config<&Options::line_numbers>(
          Arg{.id = "line_numbers",
              .long_name = "line-numbers",
              .short_name = 'n',
              .value_name = "SCOPE",
              .arity = Arity::ZeroOrOne,
              .parser = scope_value(),
              .help = "Line numbering scope. If the value is not provided, will be set to `continuous`"}))
      .arg(Arg{.id = "continued_mark",
               .long_name = "continued-mark",
               .value_name = "MARK",
               .parser = cli_args::text_value(),
               .help = "Mark displayed at the beginning of continued lines instead of the line number. May be empty. "
                       "If not specified, continued lines will be numbered along with ordinary lines",
               .needs = {"line_numbers"}})
      .arg(replaced_by_config<&Options::window>(Arg{.id = "window_title",
                                                    .long_name = "window",
                                                    .short_name = 'w',
                                                    .value_name = "TITLE",
                                                    .arity = Arity::ZeroOrOne,
                                                    .parser = cli_args::text_value(),
                                                    .help = "Adds a window frame around the rendered console"}))
      .arg(replaced_by_config<&Options::additional_styles>(
          Arg{.id = "additional_styles",
              .long_name = "styles",
              .value_name = "ADDITIONAL_STYLES",
              .parser = cli_args::text_value(),
              .help = "CSS instructions to add at the beginning of the SVG `<style>` tag. This is mostly useful to "
                      "import fonts in conjunction with `--font`"}))
      .arg(replaced_by_config<&Options::font_family>(
          Arg{.id = "font_family",
              .long_name = "font",
              .value_name = "FONT",
              .parser = cli_args::text_value(),
              .help = "Configures a font family. The font families should be specified in the CSS format, e.g. "
                      "'Consolas, Liberation Mono'. The `monospace` fallback will be added automatically"}))
      .arg(Arg{.id = "embed_font",
               .long_name = "embed-font",
               .value_name = "PATH",
               .arity = Arity::Repeated,
               .delimiter = ':',
               .parser = cli_args::path_value(),
               .help = "Embeds the font family (after subsetting it) into the SVG file. This guarantees that the SVG "
                       "will look identical on all platforms",
               .conflicts = {"font_family"}})
      .arg(replaced_by_config<&Options::line_height>(
          Arg{.id = "line_height",
              .long_name = "line-height",
              .value_name = "CSS_LEN",
              .parser = css_length_or_ems_value(),
              .help = "Line height to use relative to the font size. If not specified, the value will be obtained "
                      "from the font metrics (if a font is embedded), or set to 1.2 otherwise. Can be specified "
                      "either as a fraction like 1.2, or as a value in pixels like '18px'"}))
      .arg(replaced_by_config<&Options::advance_width>(
          Arg{.id = "advance_width",
              .long_name = "advance-width",
              .value_name = "CSS_LEN",
              .parser = css_length_or_ems_value(),
              .help = "Advance width to use relative to the font size. If not specified, the value will be obtained "
                      "from the font metrics (if a font is embedded), or set to 8px (~0.57em) otherwise. Can be "
                      "specified either as a fraction like 0.6, or as a value in pixels like '8.5px'",
              .needs = {"pure_svg"}}))
      .arg(replaced_by_config<&Options::width>(
          Arg{.id = "width",
              .long_name = "width",
              .value_name = "WIDTH",
              .default_text = value_text(defaults.width),
              .parser = positive_value(),
              .help = "Configures width of the rendered console in SVG units. Hint: use together with `--hard-wrap "
                      "$chars`, where width is around $chars * 9"}))
      .arg(replaced_by_config<&Options::scroll>(
          Arg{.id = "scroll",
              .long_name = "scroll",
              .value_name = "HEIGHT",
              .arity = Arity::ZeroOrOne,
              .parser = positive_value(),
              .help = "Enables scrolling animation, but only if the snapshot height exceeds a threshold height (in "
                      "SVG units). If not specified, the default height is sufficient to fit 19 lines with the "
                      "default template"}))
      .arg(Arg{.id = "scroll_interval",
               .long_name = "scroll-interval",
               .value_name = "TIME",
               .default_text = value_text(defaults.scroll_interval),
               .parser = cli_args::duration_value(),
               .help = "Interval between keyframes in the scrolling animation",
               .needs = {"scroll"}})
      .arg(Arg{.id = "scroll_len",
               .long_name = "scroll-len",
               .value_name = "CSS_LEN",
               .default_text = value_text(defaults.scroll_len),
               .parser = css_length_value(),
               .help = "Length scrolled in each keyframe",
               .needs = {"scroll"}})
      .arg(Arg{.id = "scroll_elision_threshold",
               .long_name = "scroll-elision-threshold",
               .value_name = "RATIO",
               .default_text = value_text(defaults.scroll_elision_threshold),
               .parser = cli_args::float_value(),
               .help = "Threshold to elide the penultimate scroll keyframe, relative to `scroll_len`. If the last "
                       "scroll keyframe would scroll the view by less than this value (which can happen because the "
                       "last scroll always aligns the scrolled view bottom with the viewport bottom), it will be "
                       "combined with the penultimate keyframe",
               .long_help = "Threshold to elide the penultimate scroll keyframe, relative to `scroll_len`. If the "
                            "last scroll keyframe would scroll the view by less than this value (which can happen "
                            "because the last scroll always aligns the scrolled view bottom with the viewport "
                            "bottom), it will be combined with the penultimate keyframe.\n\nThe threshold must be in "
                            "[0, 1). 0 means never eliding the penultimate keyframe.",
               .needs = {"scroll"}})
      .arg(replaced_by_config<&Options::dim_opacity>(Arg{.id = "dim_opacity",
                                                         .long_name = "dim-opacity",
                                                         .value_name = "RATIO",
                                                         .default_text = value_text(defaults.dim_opacity),
                                                         .parser = cli_args::float_value(),
                                                         .help = "Opacity of dimmed text"}))
      .arg(replaced_by_config<&Options::blink>(Arg{.id = "blink_interval",
                                                   .long_name = "blink-interval",
                                                   .value_name = "TIME",
                                                   .default_text = value_text(defaults.blink_interval),
                                                   .parser = cli_args::duration_value(),
                                                   .help = "Interval between blinking animation keyframes"}))
      .arg(replaced_by_config<&Options::blink>(Arg{.id = "blink_opacity",
                                                   .long_name = "blink-opacity",
                                                   .value_name = "RATIO",
                                                   .default_text = value_text(defaults.blink_opacity),
                                                   .parser = cli_args::float_value(),
                                                   .help = "Lower value of blink opacity. Must be in `[0, 1]`"}))
      .arg(replaced_by_config<&Options::wrap>(Arg{.id = "hard_wrap",
                                                  .long_name = "hard-wrap",
                                                  .value_name = "CHARS",
                                                  .default_text = value_text(defaults.hard_wrap),
                                                  .parser = positive_value(),
                                                  .help = "Specifies text wrapping threshold in number of chars",
                                                  .conflicts = {"no_wrap"}}))
      // Also a part of the file's `wrap`, but allowed with --config-path, which leaves it unread.
      .arg(Arg{.id = "hard_wrap_mark",
               .long_name = "hard-wrap-mark",
               .value_name = "MARK",
               .default_text = defaults.hard_wrap_mark,
               .parser = cli_args::text_value(),
               .help = "Specifies the mark to be placed at the end of broken lines",
               .conflicts = {"no_wrap"}})
      .arg(replaced_by_config<&Options::wrap>(
          Arg{.id = "no_wrap",
              .long_name = "no-wrap",
              .arity = Arity::Flag,
              .help = "Disables text wrapping (by default, text is hard-wrapped at " + value_text(defaults.hard_wrap) +
                      " chars). Line overflows will be hidden"}))
      .arg(Arg{.id = "pure_svg",
               .long_name = "pure-svg",
               .arity = Arity::Flag,
               .help = "Employs pure SVG rendering instead of embedding HTML into SVG. Pure SVGs are supported by more "
                       "viewers, but there may be rendering artifacts",
               .conflicts = {"template_path"}})
      .arg(Arg{.id = "no_inputs",
               .long_name = "no-inputs",
               .arity = Arity::Flag,
               .help = "Hides all user inputs; only outputs will be rendered"})
      .arg(Arg{.id = "template_path",
               .long_name = "tpl",
               .value_name = "TEMPLATE_PATH",
               .parser = cli_args::path_value(),
               .help = template_help,
               .long_help = template_help + ".\n\nSee " + repo + "#templates for how to write templates."})
      .arg(Arg{.id = "out",
               .long_name = "out",
               .short_name = 'o',
               .value_name = "OUT",
               .parser = cli_args::path_value(),
               .help = "File to save the rendered SVG into. If omitted, the output will be printed to stdout"});
}

// Fills a local record field by field and returns at the first required value that is missing, so
// a caller gets either a complete record or an error, never a half-filled one. The type of each
// field selects the type asked of the matches: when a field's type changes, the parser of its
// option has to change with it. A mismatch ends in the missing-argument error for a required
// field, but in an optional one it looks as if the option was not given.
std::expected<TemplateArgs, cli_args::Error> TemplateArgs::from_arg_matches(const cli_args::ArgMatches& m) {
  // An option's value when given, else none.
  auto optional = [&m]<class T>(std::optional<T>& field, std::string_view id) {
    // `T` is deduced from the field, so the call sites name no type. A null pointer leaves the
    // field empty, and a value is copied because the matches are const.
    if (const T* v = m.get_one<T>(id)) field = *v;
  };
  // An option with an optional value: present (with its value, if any) when given.
  auto optional_value = [&m]<class T>(std::optional<std::optional<T>>& field, std::string_view id) {
    // This test has to come first: `get_one` gives null both for an option that is not there and
    // for one without a value, and only `contains` tells them apart.
    if (!m.contains(id)) return;
    // Makes the outer optional present with an empty inner one. A bare `--scroll` stays in this
    // state.
    field.emplace();
    // Assigns to the inner optional, which the line above has made reachable. `--scroll 300` thus
    // ends as a present option holding 300.
    if (const T* v = m.get_one<T>(id)) *field = *v;
  };
  // Starts with the record's own defaults. A field added to the struct without a read below would
  // keep its default without a word, whatever the user typed.
  TemplateArgs args;
  optional(args.config_path, "config_path");
  // The palette has a default text, so a value is expected here even if the user named none. `e`
  // is engaged only on failure; its error is then moved out, and otherwise control goes on to the
  // next field. The other required fields follow the same pattern.
  if (auto e = read_required(m, "palette", args.palette)) return std::unexpected(std::move(*e));
  // A bare `--line-numbers` leaves the inner optional empty. The `continuous` scope that the help
  // promises for this case is not filled in here, so the users of the record have to supply it.
  optional_value(args.line_numbers, "line_numbers");
  // An empty mark counts as a value: the field is then present with an empty string, which differs
  // from the option not being given.
  optional(args.continued_mark, "continued_mark");
  // Likewise, `--window` alone gives a window without a title, and `--window Demo` one with the
  // title "Demo".
  optional_value(args.window_title, "window_title");
  optional(args.additional_styles, "additional_styles");
  optional(args.font_family, "font_family");
  // The lookup gives no list when the option is absent, and an empty one takes its place. An empty
  // `embed_font` therefore means that no font is to be embedded.
  args.embed_font = m.get_many<std::filesystem::path>("embed_font").value_or(std::vector<std::filesystem::path>{});
  // Line height and advance width have no default text on purpose of their meaning: the help
  // promises font metrics or a fixed fallback when they are not given, so that state must remain
  // visible as an empty optional.
  optional(args.line_height, "line_height");
  optional(args.advance_width, "advance_width");
  // Without `--width` this is the record's default after a round trip through text, equal to what
  // `args` already holds as long as `value_text` and the parser agree.
  if (auto e = read_required(m, "width", args.width)) return std::unexpected(std::move(*e));
  // Unlike `width`, a missing height stays missing, whether the option was left out or given bare;
  // the nested optional keeps these two cases apart.
  optional_value(args.scroll, "scroll");
  // This and the next two fields are filled from their defaults even when no scrolling was asked
  // for. Their values say nothing about that; `scroll` has to be looked at first.
  if (auto e = read_required(m, "scroll_interval", args.scroll_interval)) return std::unexpected(std::move(*e));
  // The default is a pixel length, so its text ends in "px", but the field can hold ems as well
  // and its unit must be respected.
  if (auto e = read_required(m, "scroll_len", args.scroll_len)) return std::unexpected(std::move(*e));
  // The range given in the help is not tested here. The record holds the number as parsed, and
  // validation is left to `into_template`.
  if (auto e = read_required(m, "scroll_elision_threshold", args.scroll_elision_threshold)) {
    return std::unexpected(std::move(*e));
  }
  if (auto e = read_required(m, "dim_opacity", args.dim_opacity)) return std::unexpected(std::move(*e));
  // Interval and opacity stay two separate fields here, though in the configuration file they
  // belong to the single key `blink`.
  if (auto e = read_required(m, "blink_interval", args.blink_interval)) return std::unexpected(std::move(*e));
  if (auto e = read_required(m, "blink_opacity", args.blink_opacity)) return std::unexpected(std::move(*e));
  // Holds a number even under `--no-wrap`, since the default is read like a typed value. `no_wrap`
  // must therefore be checked before this threshold or the mark below is used.
  if (auto e = read_required(m, "hard_wrap", args.hard_wrap)) return std::unexpected(std::move(*e));
  if (auto e = read_required(m, "hard_wrap_mark", args.hard_wrap_mark)) return std::unexpected(std::move(*e));
  // The flags have no default text in their definitions and are still read as required, so the
  // matches must hold false for a flag that was not given; an absent entry would be an error.
  if (auto e = read_required(m, "no_wrap", args.no_wrap)) return std::unexpected(std::move(*e));
  if (auto e = read_required(m, "pure_svg", args.pure_svg)) return std::unexpected(std::move(*e));
  if (auto e = read_required(m, "no_inputs", args.no_inputs)) return std::unexpected(std::move(*e));
  // The path "-" gets no special treatment here: it is stored like any other path, and its meaning
  // of JSON output is applied later.
  optional(args.template_path, "template_path");
  optional(args.out, "out");
  return args;
}

// The field names are written out by hand next to the members. A new field has to be added here
// too, at its place in the declaration order, as nothing ties this list to the struct.
std::string debug_form(const TemplateArgs& a) {
  return debug_text::DebugStruct("TemplateArgs")
      .field("config_path", a.config_path)
      .field("palette", a.palette)
      .field("line_numbers", a.line_numbers)
      .field("continued_mark", a.continued_mark)
      .field("window_title", a.window_title)
      .field("additional_styles", a.additional_styles)
      .field("font_family", a.font_family)
      .field("embed_font", a.embed_font)
      .field("line_height", a.line_height)
      .field("advance_width", a.advance_width)
      .field("width", a.width)
      .field("scroll", a.scroll)
      .field("scroll_interval", a.scroll_interval)
      .field("scroll_len", a.scroll_len)
      .field("scroll_elision_threshold", a.scroll_elision_threshold)
      .field("dim_opacity", a.dim_opacity)
      .field("blink_interval", a.blink_interval)
      .field("blink_opacity", a.blink_opacity)
      .field("hard_wrap", a.hard_wrap)
      .field("hard_wrap_mark", a.hard_wrap_mark)
      .field("no_wrap", a.no_wrap)
      .field("pure_svg", a.pure_svg)
      .field("no_inputs", a.no_inputs)
      .field("template_path", a.template_path)
      .field("out", a.out)
      .finish();
}

}  // namespace quendle::cli
