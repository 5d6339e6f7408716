#!/usr/bin/env python3
"""Writes float_oracle.txt: random texts for the float parser and what Python's float() makes of them.

Python's float() accepts the same grammar as the parser as long as the text holds no white space, no
underscore and no non-ASCII digit, which the generator never produces. Each line: the text, a tab, and
"invalid", "nan" or the 64-bit pattern of the value in hexadecimal. Run it again to refresh the table:
    python3 float_oracle.py > float_oracle.txt
"""
import random
import struct

rng = random.Random(20240519)
pieces = ["0", "1", "2", "5", "9", "00", "123", ".", ".", "e", "E", "+", "-", "inf", "nan", "infinity",
          "INF", "NaN", "Infinity", "x", "e5", "e-5", "e308", "e-324", "e400", "1e", "(", ")"]


def random_text():
    kind = rng.random()
    if kind < 0.45:
        return "".join(rng.choice(pieces) for _ in range(rng.randint(1, 5)))
    if kind < 0.85:
        # A well-formed decimal with many digits and a wide exponent: checks the rounding.
        sign = rng.choice(["", "", "-", "+"])
        int_part = "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 25)))
        frac = "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 25)))
        if not int_part and not frac:
            int_part = "7"
        text = sign + int_part + ("." + frac if frac or rng.random() < 0.3 else "")
        if rng.random() < 0.7:
            text += rng.choice("eE") + rng.choice(["", "+", "-"]) + str(rng.randint(0, 400))
        return text
    # Near the ends of the range and the halfway points between neighbouring floats.
    v = rng.choice([5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 9007199254740993.0, 0.1, 1.0])
    digits = repr(v).replace("e", "").split("-")[0]
    return rng.choice(["2.4703282292062327e-324", "2.4703282292062328e-324", "1.7976931348623158e308",
                       "1.7976931348623159e308", "9007199254740993", "4.9406564584124654e-324",
                       "2.2250738585072011e-308", "1.00000000000000011102230246251565404236316680908203125",
                       "1.00000000000000011102230246251565404236316680908203124", digits])


def describe(text):
    try:
        value = float(text)
    except ValueError:
        return "invalid"
    if value != value:
        return "nan"
    return struct.pack(">d", value).hex()


seen = set()
while len(seen) < 400:
    t = random_text()
    if t in seen:
        continue
    seen.add(t)
    print(f"{t}\t{describe(t)}")
