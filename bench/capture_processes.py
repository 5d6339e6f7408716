#!/usr/bin/env python3
"""Whole-process timings of `quendle-cli capture` beside its floor and its peers, in one run.

Three inputs are generated: a typical colored output of about 2 KB (a directory listing, a diff, a
build log), color-heavy output (every word in a 256-color or true color, with effects) and realistic
output (`ls -la`, `git log -p`, `grep`, `diff`, see realistic_output.py), the last two 10 MB by
default. Each round runs the commands of a group one after another, in turn, so that a drifting
machine moves all of them alike; ratios are taken round by round and their median is reported.

  group "typical":    capture (default image, --pure-svg)  vs  /bin/true (the process start-up floor)
  groups "heavy" and "realistic":
                      capture (default image, --pure-svg, --tpl -)  vs  ansi2html, aha, ansifilter --svg

Figures: median (min-max) wall milliseconds, peak resident memory (one run under GNU time) and its
ratio to the input, throughput, and for each capture its speed relative to every peer (above 1:
faster). Pin it for steadier figures: taskset -c 3 bench/capture_processes.py

  bench/capture_processes.py [--program build/cli/quendle-cli] [--rounds 11] [--size MB]
                             [--groups typical,heavy,realistic] [--slow-peers]
"""

import argparse
import os
import random
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import realistic_output  # noqa: E402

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
        lines.append(f"-rw-r--r-- 1 user user {1000 + 37 * i:6} Dec 26 14:{i:02} {color}{name}{sgr(0)}")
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


def heavy_output(size=HEAVY_SIZE):
    """Lines of about 80 columns where every word has its own colour and effects."""
    rng = random.Random(20261226)
    words = ["error", "warning", "ok", "build", "module", "value", "->", "αβγ", "done", "42", "path/to/file"]
    chunks, size, limit = [], 0, size
    while size < limit:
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


def peak_of(argv, input_path):
    """Peak RSS (KiB) of one run under GNU time, whose own small footprint is the floor (a child spawned
    from this process would start from the harness's memory), or None without it."""
    if not os.path.exists("/usr/bin/time"):
        return None
    with open(input_path, "rb") as stdin:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, check=True)
    return int(done.stderr.decode().strip().splitlines()[-1])


def describe(values, unit, scale=1.0):
    values = [v * scale for v in values]
    return f"{statistics.median(values):9.2f} {unit} ({min(values):.2f}-{max(values):.2f})"


def run_group(name, ours, peers, input_path, rounds):
    """Runs `ours` and `peers` (lists of (label, argv)) in turn; prints figures and ratios."""
    input_size = os.path.getsize(input_path)
    commands = ours + peers
    print(f"\n== {name}: {input_size / 1024:.0f} KiB of input, {rounds} rounds")
    walls = {label: [] for label, _ in commands}
    peaks = {}
    for label, argv in commands:  # warm-up (file cache, binaries) and the peak memory
        run_once(argv, input_path)
        peaks[label] = peak_of(argv, input_path)
    for _ in range(rounds):
        for label, argv in commands:
            walls[label].append(run_once(argv, input_path)[0])
    big = input_size >= 512 * 1024
    for label, _ in commands:
        peak = peaks[label]
        line = f"  {label:<22} wall {describe(walls[label], 'ms', 1000)}"
        if peak is not None:
            line += f"   peak {peak / 1024:7.1f} MiB"
            if big:
                line += f" ({peak * 1024 / input_size:4.1f}x input)"
        if big:
            line += f"   {input_size / 1e6 / statistics.median(walls[label]):7.1f} MB/s"
        print(line)
    for label, _ in ours:
        for peer, _ in peers:
            if big:
                speeds = [b / a for a, b in zip(walls[label], walls[peer])]
                print(f"  {label} speed / {peer}: {statistics.median(speeds):.2f}")
            else:
                diffs = [(a - b) * 1000 for a, b in zip(walls[label], walls[peer])]
                print(f"  {label} over {peer}: {statistics.median(diffs):.3f} ms")
    return walls, peaks


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--program", default=os.path.join(root, "build", "cli", "quendle-cli"))
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--size", type=float, default=HEAVY_SIZE / 1024 / 1024, help="MiB of the big inputs")
    parser.add_argument("--groups", default="typical,heavy,realistic")
    parser.add_argument("--slow-peers", action="store_true", help="time ansifilter --svg too (about 2 s a run)")
    parser.add_argument("--generate", nargs=2, metavar=("DIR", "BYTES"), help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.generate:
        scratch, size = options.generate[0], int(options.generate[1])
        with open(os.path.join(scratch, "typical.txt"), "wb") as f:
            f.write(typical_output().encode())
        with open(os.path.join(scratch, "heavy.txt"), "wb") as f:
            f.write(heavy_output(size))
        with open(os.path.join(scratch, "realistic.txt"), "wb") as f:
            f.write(realistic_output.generate(size))
        return

    program = [os.path.abspath(options.program), "capture", "ls --color=always"]
    modes = [("capture", []), ("capture --pure-svg", ["--pure-svg"]), ("capture --tpl -", ["--tpl", "-"])]
    groups = options.groups.split(",")
    with tempfile.TemporaryDirectory(prefix="quendle_bench_") as scratch:
        # Made by a process of their own, so that the harness stays small.
        subprocess.run([sys.executable, os.path.abspath(__file__), "--generate", scratch,
                        str(int(options.size * 1024 * 1024))], check=True)

        if "typical" in groups:
            run_group("typical", [(label, program + args) for label, args in modes[:2]],
                      [("/bin/true", ["/bin/true"])], os.path.join(scratch, "typical.txt"), options.rounds * 10)
        peers = []
        for label, argv in [("ansi2html", ["ansi2html"]), ("aha", ["aha"]), ("ansifilter --svg", ["ansifilter", "--svg"])]:
            if argv[0] == "ansifilter" and not options.slow_peers:
                continue
            path = shutil.which(argv[0])
            if path is None:
                print(f"(skipping {argv[0]}: not installed)")
                continue
            peers.append((label, [path] + argv[1:]))
        for name in ("heavy", "realistic"):
            if name in groups:
                run_group(name, [(label, program + args) for label, args in modes], peers,
                          os.path.join(scratch, f"{name}.txt"), options.rounds)


if __name__ == "__main__":
    main()
