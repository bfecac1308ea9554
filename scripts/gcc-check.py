#!/usr/bin/python3
"""g++ reads the sources that only the clang build compiles, so that both compilers see every target.

Usage: gcc-check.py BUILD [JOBS]

BUILD is a g++ build folder (scripts/test.sh's release build), configured with the tests. Its release
targets (the libraries and the programs) are compiled there by g++ with warnings as errors; the test
programs, their fixtures and tools, and the settings program are compiled in CI only by clang. This
script runs g++'s front end over each of those sources (-fsyntax-only, unoptimised, -Werror, with the
build's own flags), JOBS at a time (default: the processors), and prints every warning. Warnings that only
the optimiser finds are left to the release build, which builds the libraries optimised. GoogleTest's and
the standard headers are read once for each set of flags, as a precompiled header (as the test build
does), which more than halves the time.

Exits with 1 when a source has a warning or an error.
"""
import json
import os
import re
import hashlib
import shlex
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

# Sources whose targets the release build does not compile with g++ (relative to the source folder).
CHECKED = re.compile(r"^(tests|settings)/")


# The headers every test reads (tests/CMakeLists.txt's mv_test_headers).
PRECOMPILED = ["<gtest/gtest.h>", "<algorithm>", "<array>", "<cmath>", "<cstdint>", "<cstdio>", "<cstring>",
               "<filesystem>", "<fstream>", "<functional>", "<map>", "<memory>", "<sstream>", "<string>", "<vector>"]


def front_end(entry):
    """The compiler and its flags for the entry's source, unoptimised and without output, and the source."""
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    if arguments and os.path.basename(arguments[0]) == "ccache":
        arguments = arguments[1:]
    kept, skip = [], 0
    for argument in arguments:
        if skip:
            skip -= 1
        elif argument in ("-o", "-MT", "-MF"):
            skip = 1
        elif argument in ("-MD", "-MMD") or re.fullmatch(r"-O[0-3s]", argument) or argument == "-c":
            pass
        else:
            kept.append(argument)
    source = kept.pop()
    kept[1:1] = ["-O0", "-Werror"]
    return kept, source


def precompile(flags, directory, folder):
    """The header to include for these flags, precompiled once; None when it cannot be made."""
    name = os.path.join(folder, hashlib.sha1("\0".join(flags).encode()).hexdigest() + ".h")
    if not os.path.exists(name + ".gch"):
        with open(name, "w") as f:
            f.write("".join(f"#include {header}\n" for header in PRECOMPILED))
        made = subprocess.run(flags + ["-x", "c++-header", name, "-o", name + ".gch"], cwd=directory,
                              capture_output=True, text=True, errors="replace")
        if made.returncode != 0:
            os.remove(name)
            return None
    return name


def check(entry, source, headers):
    flags, file = front_end(entry)
    header = headers.get(tuple(flags))
    extra = ["-Winvalid-pch", "-include", header] if header else []
    result = subprocess.run(flags + ["-fsyntax-only"] + extra + [file], cwd=entry["directory"], capture_output=True,
                            text=True, errors="replace")
    return os.path.relpath(entry["file"], source), result.returncode, result.stderr


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) == 3 else os.cpu_count()
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    chosen, seen = [], set()
    for entry in entries:
        relative = os.path.relpath(os.path.abspath(os.path.join(entry["directory"], entry["file"])), source)
        # A source compiled into several programs is read once: its flags differ only in definitions.
        if CHECKED.match(relative) and relative.endswith((".cpp", ".cc")) and relative not in seen:
            seen.add(relative)
            chosen.append(entry)
    failed = 0
    with tempfile.TemporaryDirectory(prefix="gcc-check-") as folder, ThreadPoolExecutor(max_workers=jobs) as pool:
        sets = {}
        for entry in chosen:
            sets.setdefault(tuple(front_end(entry)[0]), entry["directory"])
        made = pool.map(lambda item: (item[0], precompile(list(item[0]), item[1], folder)), sets.items())
        headers = {flags: header for flags, header in made if header}
        for name, status, errors in pool.map(lambda e: check(e, source, headers), chosen):
            if status != 0 or errors.strip():
                failed += 1
                print(f"---- {name}\n{errors.rstrip()}", flush=True)
    print(f"gcc-check: {len(chosen)} sources, {failed} with warnings or errors")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
