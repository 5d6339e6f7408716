/*
 * Builds a large snapshot document as plain text, without going through the template engine. A
 * fixed head is followed by generated input and output blocks until the requested size is reached,
 * and a fixed tail then closes the open elements. The choices come from a small generator with a
 * constant seed, so the same size gives the same bytes on every run. The shared 50 MB document is
 * built on first use and then kept for the life of the process.
 */
#pragma once
// A generated SVG snapshot shaped like the default template's markup (HTML inside SVG): a style sheet,
// the console's nested svg and foreignObject, then input blocks with prompts and exit statuses and
// output blocks of line spans with style classes, colour styles, dimmed inner spans, hard breaks and
// escaped characters, CR LF line breaks.

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

// The result is longer than min_bytes, since the size is tested before the tail is added. With
// min_bytes of 0 the head alone satisfies the test and no interaction is written.
inline std::string snapshot_markup(std::size_t min_bytes) {
  std::string out;
  // The spare 64 KiB takes the last block's overshoot and the tail, which avoids a late
  // reallocation that would copy the whole document.
  out.reserve(min_bytes + (1 << 16));
  out +=
      "<!-- Created with quendle v0.1.0 (https://quendle.example/quendle) -->\r\n"
      "<svg viewBox=\"0 0 720 80.4\" width=\"720\" height=\"80.4\" xmlns=\"http://www.w3.org/2000/svg\">\r\n"
      "  <switch>\r\n"
      "    <g requiredExtensions=\"http://www.w3.org/1999/xhtml\">\r\n"
      "      <style>\r\n"
      "        .container { padding: 0 10px; color: #d7d7d7; line-height: 16.8px; }\r\n"
      "        .container pre { padding: 0; margin: 0; font: 14px SFMono-Regular, Consolas, Liberation Mono, "
      "Menlo, monospace; line-height: inherit; }\r\n"
      "        .input { margin: 0 -10px 6px; color: #d7d7d7; background: rgba(255, 255, 255, 0.1); padding: 2px "
      "10px; }\r\n"
      "        .input-hidden { display: none; }\r\n"
      "        .output { margin-bottom: 6px; }\r\n"
      "        .dimmed > span { color: color-mix(in hsl, currentColor 70%, transparent); }\r\n"
      "        .hard-br:before { content: '\xC2\xBB'; color: color-mix(in hsl, currentColor 60%, #1c1c1c); }\r\n"
      "        .fg1 { color: #ff005f; } .bg1 { background: #ff005f; }\r\n"
      "        .fg4 { color: #0087ff; } .bg4 { background: #0087ff; }\r\n"
      "      </style>\r\n"
      "      <rect width=\"100%\" height=\"100%\" y=\"0\" rx=\"4.5\" style=\"fill: #1c1c1c;\" />\r\n"
      "      <svg x=\"0\" y=\"10\" width=\"720\" height=\"60.4\" viewBox=\"0 0 720 60.4\" overflow=\"hidden\">\r\n"
      "        <foreignObject width=\"720\" height=\"60.4\">\r\n"
      "          <div xmlns=\"http://www.w3.org/1999/xhtml\" class=\"container\">\r\n";
  // Each piece is balanced and already escaped, because it is pasted in verbatim. The draw below
  // uses a literal 8, which must change along with the number of entries.
  static const char* const spans[] = {
      "<span class=\"bold fg4\">src</span>",
      "<span class=\"fg2\">README.md</span>",
      "<span style=\"color: #ff8000;\">warning:</span>",
      "<span class=\"dimmed\"><span>(dimmed)</span></span>",
      "<span class=\"inv fg-none bg-none\">selected</span>",
      "<span class=\"underline fg1 bg7\">error[E0001]</span>",
      "plain text &lt;with&gt; &amp; entities",
      "<span class=\"italic\" style=\"color: #a757ff; background: #102030;\">\xC3\xA9t\xC3\xA9 \xE2\x9C\x93</span>",
  };
  std::uint32_t seed = 12345;
  const auto next = [&seed]() {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after very short cycles, and the small remainders
    // taken below would show it. Bits 16 to 30 are used instead, giving 0 to 32767.
    return (seed >> 16) & 0x7fff;
  };
  std::size_t interaction = 0;
  // Tested only between interactions, so the document never stops inside an element.
  while (out.size() < min_bytes) {
    out += "            <div class=\"input\" data-exit-status=\"";
    // Interactions 3, 10, 17 and so on report exit status 1, the others 0.
    out += std::to_string(interaction % 7 == 3 ? 1 : 0);
    out += "\"><pre><span class=\"prompt\">$</span> ls -al --color=always dir_";
    out += std::to_string(interaction);
    out += "</pre></div>\r\n            <div class=\"output\"><pre>";
    // Gives 8 to 31 lines; each then gets 1 to 6 pieces.
    const unsigned lines = 8 + next() % 24;
    for (unsigned line = 0; line < lines; ++line) {
      out += "<span class=\"line\">";
      const unsigned pieces = 1 + next() % 6;
      for (unsigned p = 0; p < pieces; ++p) {
        out += spans[next() % 8];
        out += "  ";
      }
      if (next() % 9 == 0) out += "<b class=\"hard-br\"></b>";
      // The break goes inside the line's span, after any hard-break marker. The last line gets
      // none, so an output does not end in an empty line.
      if (line + 1 < lines) out += "\r\n";
      out += "</span>";
    }
    out += "</pre></div>\r\n";
    ++interaction;
  }
  // Closes the elements in reverse order of opening. The text element comes after the group, as
  // the second child of the switch, shown where the group's required extension is not supported.
  out +=
      "          </div>\r\n"
      "        </foreignObject>\r\n"
      "      </svg>\r\n"
      "    </g>\r\n"
      "    <text x=\"10\" y=\"16.8\" style=\"font: 14px monospace; fill: #ff005f;\">\r\n"
      "      HTML embedding not supported.\r\n"
      "      Consult <tspan style=\"text-decoration: underline; text-decoration-thickness: 1px;\"><a "
      "href=\"https://quendle.example/quendle/faq\">quendle docs</a></tspan> for details.\r\n"
      "    </text>\r\n"
      "  </switch>\r\n"
      "</svg>\r\n";
  return out;
}

// The 50 MB document both the XML and the snapshot benchmarks read, made once.
inline const std::string& snapshot_document() {
  static const std::string doc = snapshot_markup(50u * 1024 * 1024);
  return doc;
}

}  // namespace bench
