#!/usr/bin/python3
"""Runs every example of the README and checks what it prints against its comment, so the README cannot
go stale.

Usage: run_examples.py BUILD [README]

The examples are the README's fenced ```sh and ```js blocks, in order, in one scratch folder that holds
`build/release` (a link to BUILD), `examples` (a link to the project's) and a private registry
(MORVELLAN_REGISTRY), so the commands run as the README writes them. The indented blocks are the
project's own entry points (the test command, the demo, benchmarks) and are not run here.

A line of a sh block is one command; a line that starts with # is prose. After a command, `# TEXT` is
what it prints (standard output, then standard error; runs of white space read as one space),
`# TEXT ...` what its output starts with, and `# writes A, B` the files it must leave; a command without
such a comment must exit with 0. A js block is one script, run by mvscript with the scratch folder's
`out` as its argument; each line that calls WScript.Echo and ends in `// TEXT` gives the script's next
line of standard output (`...` as above), and the script must exit with 0.

Every automation class (by ProgID) and member the README's prose names in backticks (`Graphic.SetFile`,
`DrawFile`, `Morvellan6.Gestalt`) must also be run: a class created with ActiveXObject and a member called
or read in a js block or in an example script a sh block runs. The classes and members are those of the
library's dispatch tables (COM_Object/).

Exits with 1 and names every example that failed and every name no example runs.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 300


def normalised(text):
    return " ".join(text.split())


def matches(output, expected):
    output = normalised(output)
    if expected.endswith("..."):
        return output.startswith(expected[:-3].rstrip())
    return output == expected


def split_comment(line, marker):
    """The command and its trailing comment: the first marker outside quotes that follows white space."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif line.startswith(marker, i) and i > 0 and line[i - 1] in " \t":
            return line[:i].rstrip(), line[i + len(marker):].strip()
    return line.rstrip(), None


def blocks(readme):
    """Each fenced sh or js block: (language, first line number, lines)."""
    found, language, lines, start = [], None, [], 0
    for number, line in enumerate(readme.splitlines(), 1):
        if language is None:
            fence = re.fullmatch(r"```(sh|js)\s*", line)
            if fence:
                language, lines, start = fence.group(1), [], number + 1
        elif line.startswith("```"):
            found.append((language, start, lines))
            language = None
        else:
            lines.append(line)
    return found


def automation_names(source):
    """The ProgIDs and the member names of the library's automation classes."""
    progids, members = set(), set()
    folder = os.path.join(source, "COM_Object")
    for name in os.listdir(folder):
        if name.endswith(".cpp"):
            with open(os.path.join(folder, name)) as f:
                text = f.read()
            members.update(re.findall(r'M::\w+<[^>]*>\(u"([A-Za-z]\w*)"', text))
            progids.update(re.findall(r'"((?:Morvellan6|MVCOM)\.[A-Za-z]\w*)"', text))
    return progids, members


def unrun_names(readme, source):
    """The classes and members the prose names that no example runs."""
    progids, members = automation_names(source)
    prose, code = [], []
    for language, start, lines in blocks(readme):
        code.extend(lines)
        if language == "sh":
            for script in re.findall(r"examples/\w+\.js", "\n".join(lines)):
                with open(os.path.join(source, script)) as f:
                    code.append(f.read())
    fenced = False
    for line in readme.splitlines():
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced:
            prose.append(line)
    code = "\n".join(code)
    missing = []
    for name in dict.fromkeys(re.findall(r"`([A-Za-z]\w*(?:\.[A-Za-z]\w*)*)`", "\n".join(prose))):
        if name in progids:
            if f'ActiveXObject("{name}")' not in code:
                missing.append(name)
        elif name.split(".")[-1] in members and not re.search(r"\." + re.escape(name.split(".")[-1]) + r"\b", code):
            missing.append(name)
    return missing


def run(command, folder, environment):
    """The exit status, the standard output and the standard error."""
    result = subprocess.run(["/bin/bash", "-c", command], cwd=folder, env=environment, capture_output=True,
                            text=True, errors="replace", timeout=TIMEOUT)
    return result.returncode, result.stdout, result.stderr


def run_sh(start, lines, folder, environment, failures):
    commands = [(start + offset, line) for offset, line in enumerate(lines)
                if line.strip() and not line.lstrip().startswith("#")]
    for number, text in commands:
        command, comment = split_comment(text, "#")
        status, output, errors = run(command, folder, environment)
        output += errors
        where = f"README.md:{number}: {command}"
        if comment and comment.startswith("writes "):
            missing = [f for f in re.split(r",\s*", comment[len("writes "):]) if not os.path.isfile(os.path.join(folder, f))]
            if status != 0 or missing:
                failures.append(f"{where}\n  exit {status}, missing {missing}\n  {output.strip()[:400]}")
        elif comment:
            if not matches(output, comment):
                failures.append(f"{where}\n  expected: {comment}\n  printed:  {normalised(output)[:400]}")
        elif status != 0:
            failures.append(f"{where}\n  exit {status}: {output.strip()[:400]}")


def run_js(start, lines, folder, environment, failures):
    script = os.path.join(folder, f"example-{start}.js")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    expected = []
    for line in lines:
        if "WScript.Echo" in line:
            comment = split_comment(line, "//")[1]
            if comment is not None:
                expected.append(comment)
    status, output, errors = run(f"build/release/mvscript {script} out", folder, environment)
    printed = [line for line in output.splitlines() if line.strip()]
    where = f"README.md:{start}: the js block"
    if status != 0:
        failures.append(f"{where}\n  exit {status}: {(output + errors).strip()[:400]}")
    elif len(printed) != len(expected) or not all(matches(p, e) for p, e in zip(printed, expected)):
        failures.append(f"{where}\n  expected: {expected}\n  printed:  {[normalised(p) for p in printed]}")


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    readme = sys.argv[2] if len(sys.argv) == 3 else os.path.join(source, "README.md")
    folder = tempfile.mkdtemp(prefix="readme-examples-")
    try:
        os.makedirs(os.path.join(folder, "build"))
        os.makedirs(os.path.join(folder, "out"))
        os.symlink(build, os.path.join(folder, "build", "release"))
        os.symlink(os.path.join(source, "examples"), os.path.join(folder, "examples"))
        environment = {k: v for k, v in os.environ.items() if k not in ("QUENNPS", "QUENNPSRC", "MORVELLAN_DEBUG")}
        environment.update(MORVELLAN_REGISTRY=os.path.join(folder, "registry"), XDG_CACHE_HOME=os.path.join(folder, "cache"),
                           MORVELLAN_EVENTLOG=os.path.join(folder, "events.log"))
        failures, count = [], 0
        with open(readme) as f:
            for language, start, lines in blocks(f.read()):
                count += 1
                (run_sh if language == "sh" else run_js)(start, lines, folder, environment, failures)
        with open(readme) as f:
            for name in unrun_names(f.read(), source):
                failures.append(f"README.md names `{name}`, which no example runs")
        for failure in failures:
            print(failure)
        print(f"{count} example blocks, {len(failures)} failures")
        return 1 if failures else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
