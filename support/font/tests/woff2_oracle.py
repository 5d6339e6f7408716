"""Checks WOFF2 files against the fonts they were written from, with fontTools as the independent reader.

usage: woff2_oracle.py WOFF2 SFNT CODEPOINTS [WOFF2 SFNT CODEPOINTS ...]

CODEPOINTS is a comma-separated list of hexadecimal code points (empty for none), or "=" for what the
character maps of SFNT map. For each triple: WOFF2 must decode; its character map must map exactly
CODEPOINTS; its glyphs must draw as SFNT's (contours, on-curve points, bounding boxes, components,
instructions); every other table must be SFNT's byte for byte (head apart from its checksum and the
flag that marks a transformed font). Prints one line per file; exits 1 at the first failure.
"""
import sys

from fontTools.ttLib import TTFont


def fail(name, why):
    print(f"{name}: {why}")
    sys.exit(1)


def check(woff2_path, sfnt_path, codepoints):
    woff2 = TTFont(woff2_path)
    sfnt = TTFont(sfnt_path)
    if woff2.flavor != "woff2":
        fail(woff2_path, f"flavor {woff2.flavor}")
    def mapped_by(font):
        return set().union(*(table.cmap for table in font["cmap"].tables))
    mapped = mapped_by(woff2)
    expected = mapped_by(sfnt) if codepoints == "=" else {int(c, 16) for c in codepoints.split(",") if c}
    if mapped != expected:
        fail(woff2_path, f"maps {sorted(mapped - expected)} too many, misses {sorted(expected - mapped)}")

    if set(woff2.reader.keys()) != set(sfnt.reader.keys()):
        fail(woff2_path, f"tables {sorted(woff2.reader.keys())} instead of {sorted(sfnt.reader.keys())}")
    for tag in sfnt.reader.keys():
        if tag in ("glyf", "loca"):
            continue
        ours, theirs = bytearray(woff2.reader[tag]), bytearray(sfnt.reader[tag])
        if tag == "head":
            for data in (ours, theirs):
                data[8:12] = b"\0\0\0\0"  # checkSumAdjustment
                data[16] &= ~0x08  # flag bit 11
        if ours != theirs:
            fail(woff2_path, f"table {tag} differs")

    if "glyf" in sfnt:
        if woff2.getGlyphOrder() != sfnt.getGlyphOrder():
            fail(woff2_path, "glyph order differs")
        ours, theirs = woff2["glyf"], sfnt["glyf"]
        for name in sfnt.getGlyphOrder():
            a, b = ours[name], theirs[name]
            if a.numberOfContours != b.numberOfContours:
                fail(woff2_path, f"glyph {name}: contour count")
            if b.numberOfContours == 0:
                continue
            if (a.xMin, a.yMin, a.xMax, a.yMax) != (b.xMin, b.yMin, b.xMax, b.yMax):
                fail(woff2_path, f"glyph {name}: bounding box")
            if b.isComposite():
                parts = lambda g: [(c.glyphName, c.x, c.y, c.flags, getattr(c, "transform", None))
                                   for c in g.components]
                if parts(a) != parts(b):
                    fail(woff2_path, f"glyph {name}: components")
            else:
                ca, ea, fa = a.getCoordinates(ours)
                cb, eb, fb = b.getCoordinates(theirs)
                if list(ca) != list(cb) or ea != eb or [f & 1 for f in fa] != [f & 1 for f in fb]:
                    fail(woff2_path, f"glyph {name}: outline")
            code = lambda g: g.program.getBytecode() if hasattr(g, "program") else b""
            if code(a) != code(b):
                fail(woff2_path, f"glyph {name}: instructions")
    print(f"{woff2_path}: ok, {len(woff2.getGlyphOrder())} glyphs, {len(mapped)} characters")


args = sys.argv[1:]
if not args or len(args) % 3:
    sys.exit(__doc__)
for i in range(0, len(args), 3):
    check(*args[i:i + 3])
