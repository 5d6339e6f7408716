#!/usr/bin/env python3
"""Realistic colored terminal output, made reproducibly: what `ls -la`, `git log -p`, `grep` and `diff`
write with --color=always over a generated source tree and its history (fixed names, contents, times
and color settings), repeated in turn up to the size asked for.

  bench/realistic_output.py [SIZE_IN_BYTES] > realistic.txt
"""

import os
import random
import subprocess
import sys
import tempfile

WORDS = ["value", "count", "index", "buffer", "result", "options", "render", "parse", "line", "span",
         "style", "colour", "width", "height", "error", "status", "input", "output", "writer", "reader"]


def source_file(rng, lines):
    out = []
    for i in range(lines):
        indent = "  " * rng.randrange(4)
        kind = rng.randrange(6)
        a, b = rng.choice(WORDS), rng.choice(WORDS)
        if kind == 0:
            out.append(f"{indent}// {a} {b}: why the {a} comes before the {b}")
        elif kind == 1:
            out.append(f"{indent}const auto {a}_{i} = {b}({rng.randrange(1000)});")
        elif kind == 2:
            out.append(f"{indent}if ({a} > {b}) return std::unexpected(Error(\"{a} too large\"));")
        elif kind == 3:
            out.append(f"{indent}for (std::size_t {a[0]} = 0; {a[0]} < {b}.size(); ++{a[0]}) {{")
        elif kind == 4:
            out.append(f"{indent}}}")
        else:
            out.append("")
    return "\n".join(out) + "\n"


def run(args, cwd, env):
    return subprocess.run(args, cwd=cwd, env=env, check=False, stdout=subprocess.PIPE).stdout


def generate(size):
    rng = random.Random(20270104)
    env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", "TZ": "UTC", "HOME": "/nonexistent",
           "GIT_CONFIG_NOSYSTEM": "1", "GIT_AUTHOR_NAME": "Ada Example", "GIT_AUTHOR_EMAIL": "ada@example.org",
           "GIT_COMMITTER_NAME": "Ada Example", "GIT_COMMITTER_EMAIL": "ada@example.org",
           # The colours of a common dircolors set-up, fixed here.
           "LS_COLORS": "rs=0:di=01;34:ln=01;36:so=01;35:pi=40;33:ex=01;32:*.tar=01;31:*.gz=01;31:"
                        "*.png=01;35:*.jpg=01;35:*.md=00;33:*.sh=01;32",
           "GREP_COLORS": "ms=01;31:mc=01;31:sl=:cx=:fn=35:ln=32:bn=32:se=36"}
    with tempfile.TemporaryDirectory(prefix="realistic_") as root:
        tree = os.path.join(root, "tree")
        os.makedirs(tree)
        run(["git", "init", "-q", "-b", "main"], tree, env)
        files = [f"src/{rng.choice(WORDS)}_{i}.cpp" for i in range(40)]
        contents = {}
        for commit in range(120):
            for path in rng.sample(files, 3 if commit else len(files)):
                full = os.path.join(tree, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                if path in contents:
                    lines = contents[path].split("\n")
                    for _ in range(rng.randrange(2, 12)):
                        at = rng.randrange(len(lines))
                        lines[at] = source_file(rng, 1).rstrip("\n")
                    contents[path] = "\n".join(lines)
                else:
                    contents[path] = source_file(rng, rng.randrange(60, 200))
                with open(full, "w") as f:
                    f.write(contents[path])
            stamp = f"2026-0{1 + commit // 20}-{1 + commit % 20:02}T12:00:00Z"
            commit_env = dict(env, GIT_AUTHOR_DATE=stamp, GIT_COMMITTER_DATE=stamp)
            run(["git", "add", "-A"], tree, commit_env)
            run(["git", "commit", "-q", "-m", f"Change {rng.choice(WORDS)} and {rng.choice(WORDS)} ({commit})"],
                tree, commit_env)
        # Files of every colour class for the listing, with fixed times.
        listing = os.path.join(root, "listing")
        os.makedirs(listing)
        for i in range(150):
            kind = i % 6
            name = os.path.join(listing, f"{rng.choice(WORDS)}_{i}" +
                                ["", ".tar.gz", ".png", ".md", ".sh", ".txt"][kind])
            if kind == 0:
                os.makedirs(name)
            else:
                with open(name, "w") as f:
                    f.write("x" * rng.randrange(20000))
                if kind == 4:
                    os.chmod(name, 0o755)
            if i % 25 == 7:
                os.symlink(os.path.basename(name), name + ".link")
        for dirpath, dirnames, filenames in os.walk(listing):
            for n in dirnames + filenames:
                os.utime(os.path.join(dirpath, n), (1767225600 + 3600 * len(n), 1767225600 + 3600 * len(n)),
                         follow_symlinks=False)
        old = os.path.join(root, "old.cpp")
        os.chmod(root, 0o755)
        new = os.path.join(root, "new.cpp")
        with open(old, "w") as f:
            f.write(source_file(rng, 3000))
        lines = open(old).read().split("\n")
        for _ in range(400):
            lines[rng.randrange(len(lines))] = source_file(rng, 1).rstrip("\n")
        with open(new, "w") as f:
            f.write("\n".join(lines))
        for d in (listing, root, old, new):
            os.utime(d, (1767225600, 1767225600))
        pieces = [
            run(["ls", "-la", "--color=always", "--time-style=long-iso", listing], root, env),
            run(["git", "log", "-p", "--color=always"], tree, env),
            run(["grep", "-rn", "--color=always", "-E", "value|count|return", "src"], tree, env),
            run(["diff", "-u", "--color=always", "old.cpp", "new.cpp"], root, env),
        ]
    out = bytearray()
    while len(out) < size:
        for piece in pieces:
            out += piece
    return bytes(out[:size]).rsplit(b"\n", 1)[0] + b"\n"


if __name__ == "__main__":
    sys.stdout.buffer.write(generate(int(sys.argv[1]) if len(sys.argv) > 1 else 10 * 1024 * 1024))
