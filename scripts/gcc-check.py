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
does), which more than halves the time. Loading that header is still most of a source's time, so the
test sources of the same flags and folder are read BATCH at a time as one translation unit: every header they
include first, then each source in a namespace of its own (its includes are then read already), so that
the names two sources give their helpers never meet. A batch that fails or warns is read again a source
at a time, and only what a source says alone is reported.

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


# How many sources of the same flags are read as one translation unit.
BATCH = 12


def syntax(flags, directory, file, headers, more=()):
    """g++'s front end over one file, with the flags' precompiled header and more flags: its status and what it
    printed."""
    header = headers.get(tuple(flags))
    extra = ["-Winvalid-pch", "-include", header] if header else []
    result = subprocess.run(flags + list(more) + ["-fsyntax-only"] + extra + [file], cwd=directory, capture_output=True,
                            text=True, errors="replace")
    return result.returncode, result.stderr


INCLUDE = re.compile(r'\s*#\s*include\s*[<"]')


def has_tests(entry):
    """Whether the entry's source defines tests (GoogleTest's TEST macros)."""
    with open(os.path.join(entry["directory"], entry["file"]), errors="replace") as f:
        return re.search(r"^\s*(TEST|TEST_F|TEST_P|TYPED_TEST)\(", f.read(), re.MULTILINE) is not None


def batch_unit(files):
    """The text of one translation unit that reads the files: the headers they include, then each file in a
    namespace of its own."""
    includes = []
    for file in files:
        with open(file, errors="replace") as f:
            includes += [line.strip() for line in f if INCLUDE.match(line)]
    unit = "".join(line + "\n" for line in dict.fromkeys(includes))
    for number, file in enumerate(files):
        unit += f'namespace gcc_check_{number} {{\n#include "{file}"\n}}\n'
    return unit


def check_batch(batch, source, headers, folder):
    """The batch's sources read together; when that fails or warns, each alone: (name, status, errors) each."""
    flags, _ = front_end(batch[0])
    directory = batch[0]["directory"]
    files = [os.path.abspath(os.path.join(entry["directory"], entry["file"])) for entry in batch]
    if len(batch) > 1:
        name = os.path.join(folder, hashlib.sha1("\0".join(files).encode()).hexdigest() + ".cpp")
        with open(name, "w") as f:
            f.write(batch_unit(files))
        # A header a source names relative to itself is found from the batch too.
        local = [f"-iquote{place}" for place in dict.fromkeys(os.path.dirname(file) for file in files)]
        status, errors = syntax(flags, directory, name, headers, local)
        if status == 0 and not errors.strip():
            return [(os.path.relpath(file, source), 0, "") for file in files]
    results = []
    for entry in batch:
        flags, file = front_end(entry)
        results.append((os.path.relpath(entry["file"], source),) + syntax(flags, entry["directory"], file, headers))
    return results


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
        # Sources of the same flags and folder, BATCH at a time.
        groups = {}
        for entry in sorted(chosen, key=lambda e: os.path.join(e["directory"], e["file"])):
            key = (tuple(front_end(entry)[0]), entry["directory"], os.path.dirname(entry["file"]))
            groups.setdefault(key, []).append(entry)
        # A source of no test defines what headers declare (support code), which a namespace of its own would
        # not match: it is read alone.
        batches = []
        for group in groups.values():
            tests = [entry for entry in group if has_tests(entry)]
            batches += [tests[i:i + BATCH] for i in range(0, len(tests), BATCH)]
            batches += [[entry] for entry in group if entry not in tests]
        for results in pool.map(lambda b: check_batch(b, source, headers, folder), batches):
            for name, status, errors in results:
                if status != 0 or errors.strip():
                    failed += 1
                    print(f"---- {name}\n{errors.rstrip()}", flush=True)
    print(f"gcc-check: {len(chosen)} sources, {failed} with warnings or errors")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
