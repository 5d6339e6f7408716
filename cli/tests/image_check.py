#!/usr/bin/env python3
"""Checks SVG images as a user would see them: each must be well-formed XML (xmllint --noout) and must
show its text in headless Chromium. Chromium takes two screenshots of each image, one as it is and one
with every text made transparent; the image shows text when enough pixels differ between the two.

  image_check.py [--min-pixels N] [--height H] IMAGE.svg...

Prints one line per image, "ok PATH (N pixels of text)" or "FAIL PATH: reason", and ends with status 0
exactly when every image passed.
"""

import argparse
import concurrent.futures
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

HIDE_TEXT = "<style>* { color: transparent !important; } text, tspan { fill: transparent !important; }</style>"


def read_png(path):
    """(width, height, rows as (bytes, channels)) of an 8-bit, non-interlaced RGB or RGBA PNG file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, width, height, channels = 8, b"", 0, 0, 0
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0 or color not in (2, 6):
                raise ValueError("unsupported PNG form")
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append((bytes(line), channels))
        previous = line
    return width, height, rows


def differing_pixels(shown, hidden):
    """Pixels whose colours differ by more than a little; rows that are equal are passed over whole."""
    count = 0
    for (a, channels), (b, _) in zip(shown, hidden):
        if a == b:
            continue
        for x in range(0, len(a), channels):
            if abs(a[x] - b[x]) + abs(a[x + 1] - b[x + 1]) + abs(a[x + 2] - b[x + 2]) > 48:
                count += 1
    return count


def screenshot(svg_path, png_path, height, scratch):
    profile = tempfile.mkdtemp(dir=scratch)
    subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                    f"--user-data-dir={profile}", f"--screenshot={png_path}", f"--window-size=800,{height}",
                    "file://" + os.path.abspath(svg_path)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=False)
    return read_png(png_path)


def check(path, index, options, scratch):
    xml = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
    if xml.returncode != 0:
        return False, f"FAIL {path}: xmllint: {xml.stderr.strip()}"
    with open(path, encoding="utf-8") as f:
        text = f.read()
    root = re.search(r"<svg\b[^>]*>", text)
    if root is None:
        return False, f"FAIL {path}: no svg element"
    hidden_path = os.path.join(scratch, f"{index}-hidden.svg")
    with open(hidden_path, "w", encoding="utf-8") as f:
        f.write(text[:root.end()] + HIDE_TEXT + text[root.end():])
    try:
        _, _, shown = screenshot(path, os.path.join(scratch, f"{index}.png"), options.height, scratch)
        _, _, hidden = screenshot(hidden_path, os.path.join(scratch, f"{index}-hidden.png"), options.height, scratch)
    except (OSError, ValueError, subprocess.TimeoutExpired) as e:
        return False, f"FAIL {path}: no screenshot: {e}"
    lit = differing_pixels(shown, hidden)
    if lit < options.min_pixels:
        return False, f"FAIL {path}: only {lit} pixels of text"
    return True, f"ok {path} ({lit} pixels of text)"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--min-pixels", type=int, default=100)
    parser.add_argument("--height", type=int, default=600)
    parser.add_argument("images", nargs="+")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="quendle_images_") as scratch:
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(lambda item: check(item[1], item[0], options, scratch), enumerate(options.images)))
    for _, line in results:
        print(line)
    sys.exit(0 if all(ok for ok, _ in results) else 1)


if __name__ == "__main__":
    main()
