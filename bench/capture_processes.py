#!/usr/bin/env python3
"""Whole-process timings of `quendle-cli capture` beside its floor and its peers, in one run.

Two inputs are generated: a typical coloured output of about 2 KB (a directory listing, a diff, a build
log) and 10 MB of colour-heavy output (every word in a 256-colour or true colour, with effects). Each
round runs the commands of a group one after another, in turn, so that a drifting machine moves all of
them alike; ratios are taken round by round and their median is reported.

  group "typical":  quendle-cli capture (image to /dev/null)  vs  /bin/true (process start-up floor)
  group "heavy":    quendle-cli capture  vs  ansifilter --svg  vs  aha, all on the same 10 MB file

Figures: median (min-max) wall milliseconds, peak resident memory of the child (from wait4), the
throughput of the heavy input, and the ratios. Pin it for steadier figures: taskset -c 3 bench/...

  bench/capture_processes.py [--program build/cli/quendle-cli] [--rounds 21] [--args '--tpl -']
"""

import argparse
import os
import random
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TYPICAL_SIZE = 2 * 1024
HEAVY_SIZE = 10 * 1024 * 1024


def sgr(*codes):
    return "\x1b[" + ";".join(str(c) for c in codes) + "m"


def typical_output():
    """A directory listing, a short diff and a build log with the colours real programs use."""
    lines = []
    names = ["src", "docs", "build.sh", "README.md", "Cargo.lock", "tests", "main.cpp", "notes.txt"]
    for i, name in enumerate(names):
        color = sgr(1, 34) if "." not in name else sgr(1, 32) if name.endswith(".sh") else ""
        lines.append(f"-rw-r--r-- 1 user user {1000 + 37 * i:6} Dec 26 14:{i:02} {colour}{name}{sgr(0)}")
    lines += [sgr(1) + "diff --git a/main.cpp b/main.cpp" + sgr(0), sgr(36) + "@@ -1,4 +1,4 @@" + sgr(0)]
    for i in range(6):
        lines.append(sgr(31) + f"-  int value_{i} = compute({i});" + sgr(0))
        lines.append(sgr(32) + f"+  auto value_{i} = compute({i}, options);" + sgr(0))
    for i in range(12):
        lines.append(f"{sgr(1, 32)}   Compiling{sgr(0)} module_{i} v0.{i}.0 ({sgr(2)}/home/user/project{sgr(0)})")
    lines.append(f"{sgr(1, 33)}warning{sgr(0)}{sgr(1)}: unused variable `x`{sgr(0)}")
    text = "\n".join(lines) + "\n"
    while len(text.encode()) < TYPICAL_SIZE:
        text += f"{sgr(38, 5, 244)}  note: {len(text)} bytes so far{sgr(0)}\n"
    return text.encode()[:TYPICAL_SIZE].decode("utf-8", "ignore")


def heavy_output():
    """Lines of about 80 columns where every word has its own colour and effects."""
    rng = random.Random(20261226)
    words = ["error", "warning", "ok", "build", "module", "value", "->", "αβγ", "done", "42", "path/to/file"]
    chunks, size = [], 0
    while size < HEAVY_SIZE:
        line = []
        for _ in range(10):
            kind = rng.randrange(4)
            if kind == 0:
                start = sgr(38, 5, rng.randrange(256))
            elif kind == 1:
                start = sgr(38, 2, rng.randrange(256), rng.randrange(256), rng.randrange(256))
            elif kind == 2:
                start = sgr(rng.choice([1, 3, 4, 2]), 30 + rng.randrange(8), 40 + rng.randrange(8))
            else:
                start = sgr(90 + rng.randrange(8))
            line.append(start + rng.choice(words) + sgr(0))
        text = " ".join(line) + "\n"
        chunks.append(text)
        size += len(text.encode())
    return "".join(chunks).encode()


def run_once(argv, input_path):
    """Wall seconds and peak RSS (KiB) of one run, its output thrown away."""
    with open(input_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, stdin.fileno(), 0),
                                           (os.POSIX_SPAWN_DUP2, devnull.fileno(), 1),
                                           (os.POSIX_SPAWN_DUP2, devnull.fileno(), 2)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{shlex.join(argv)} failed with status {code}")
    return wall, usage.ru_maxrss


def describe(values, unit, scale=1.0):
    values = [v * scale for v in values]
    return f"{statistics.median(values):9.2f} {unit} ({min(values):.2f}-{max(values):.2f})"


def run_group(name, commands, input_path, rounds, input_size):
    print(f"\n== {name}: {input_size / 1024:.0f} KiB of input, {rounds} rounds")
    walls = {label: [] for label, _ in commands}
    peaks = {label: [] for label, _ in commands}
    for argv_label in commands:  # warm-up: file cache, binaries
        run_once(argv_label[1], input_path)
    for _ in range(rounds):
        for label, argv in commands:
            wall, peak = run_once(argv, input_path)
            walls[label].append(wall)
            peaks[label].append(peak)
    first = commands[0][0]
    for label, _ in commands:
        line = f"  {label:<18} wall {describe(walls[label], 'ms', 1000)}   peak {statistics.median(peaks[label]) / 1024:7.1f} MiB"
        if input_size >= 1024 * 1024:
            line += f"   {input_size / 1e6 / statistics.median(walls[label]):7.1f} MB/s"
        print(line)
    for label, _ in commands[1:]:
        ratios = [a / b for a, b in zip(walls[first], walls[label])]
        diffs = [(a - b) * 1000 for a, b in zip(walls[first], walls[label])]
        print(f"  {first} / {label}: ratio {statistics.median(ratios):.2f}, difference {statistics.median(diffs):.2f} ms")
    return walls, peaks


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--program", default=os.path.join(root, "build", "cli", "quendle-cli"))
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--args", default="", help="extra capture options, such as '--tpl -'")
    parser.add_argument("--generate", metavar="DIR", help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.generate:
        with open(os.path.join(options.generate, "typical.txt"), "wb") as f:
            f.write(typical_output().encode())
        with open(os.path.join(options.generate, "heavy.txt"), "wb") as f:
            f.write(heavy_output())
        return

    program = [os.path.abspath(options.program), "capture", "ls --color=always"] + shlex.split(options.args)
    with tempfile.TemporaryDirectory(prefix="quendle_bench_") as scratch:
        typical = os.path.join(scratch, "typical.txt")
        heavy = os.path.join(scratch, "heavy.txt")
        # The children's peak memory cannot read below this process's own (a spawned child starts as a
        # copy of it), so the inputs are made by a process of their own.
        subprocess.run([sys.executable, os.path.abspath(__file__), "--generate", scratch], check=True)
        typical_size, heavy_size = os.path.getsize(typical), os.path.getsize(heavy)
        print(f"harness peak memory (the floor of every figure): "
              f"{resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.1f} MiB")

        run_group("typical", [("quendle capture", program), ("/bin/true", ["/bin/true"])], typical,
                  options.rounds, typical_size)
        peers = [("quendle capture", program)]
        for label, argv in [("ansifilter --svg", ["ansifilter", "--svg"]), ("aha", ["aha"])]:
            path = shutil.which(argv[0])
            if path is None:
                print(f"(skipping {argv[0]}: not installed)")
                continue
            peers.append((label, [path] + argv[1:]))
        _, peaks = run_group("heavy", peers, heavy, max(5, options.rounds // 3), heavy_size)
        print(f"  quendle peak memory / input: {statistics.median(peaks['quendle capture']) * 1024 / heavy_size:.1f}x")


if __name__ == "__main__":
    main()
