#!/usr/bin/env python3
"""corvasta-cli under the Automatic encoding over folders of files in many encodings: Replace
All, its undo, and a dry run, each against what Python's codecs make of the same files.

Usage: mixed_encodings_test.py CORVASTA_CLI FIXTURE_SCRIPT

FIXTURE_SCRIPT (tests/support/mixed_encodings.py) writes the runs, the files before them and
their bytes after. Each run works in a fresh temporary folder, with an empty home, settings
and undo journal of its own.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# The report's names of the encodings, Python's codec and mark for each: the fixture's own,
# so that the expectations and their reading agree.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from mixed_encodings import CODECS, MARKS  # noqa: E402

# corvasta-cli's exit statuses.
EXIT_REPLACED, EXIT_UNCHANGED, EXIT_ERROR = 0, 1, 2
WORK = "work"  # the folder each run is given, relative to where it runs


class Failures:
    def __init__(self):
        self.messages = []

    def check(self, condition, message):
        if not condition:
            self.messages.append(message)
        return condition


class ExpectedFile:
    def __init__(self, name, encoding, count, outcome):
        self.name, self.encoding, self.count, self.outcome = name, encoding, int(count), outcome

    def text(self, data):
        """The file's text, without its mark, decoded as Python decodes it."""
        mark = MARKS.get(self.encoding)
        if mark and data.startswith(mark):
            data = data[len(mark):]
        return data.decode(CODECS[self.encoding])


def read_fixture(folder):
    runs = []
    with open(os.path.join(folder, "runs.tsv"), encoding="utf-8") as tsv:
        for line in tsv:
            name, fallback, search, replacement = line.rstrip("\n").split("\t")
            runs.append({"name": name, "fallback": fallback, "search": search, "replacement": replacement,
                         "files": []})
    by_name = {run["name"]: run for run in runs}
    with open(os.path.join(folder, "expected.tsv"), encoding="utf-8") as tsv:
        for line in tsv:
            name, *fields = line.rstrip("\n").split("\t")
            by_name[name]["files"].append(ExpectedFile(*fields))
    return runs


def snapshot(folder):
    """Every file below folder (hidden ones too), by its relative path: its bytes."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as file:
                found[os.path.relpath(path, folder)] = file.read()
    return found


def read(path):
    with open(path, "rb") as file:
        return file.read()


class Sandbox:
    """A temporary folder with an empty home, settings and state of its own, and a copy of a
    run's files before it in its work folder; removed when the with block ends."""

    def __init__(self, program, tree):
        self.program = program
        self.root = tempfile.mkdtemp(prefix="corvasta-mixed-")
        self.env = dict(os.environ, LC_ALL="C.UTF-8")
        for variable, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_STATE_HOME", "state")):
            os.mkdir(os.path.join(self.root, folder))
            self.env[variable] = os.path.join(self.root, folder)
        self.work = os.path.join(self.root, WORK)
        shutil.copytree(tree, self.work)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        shutil.rmtree(self.root, ignore_errors=True)

    def run(self, *arguments):
        done = subprocess.run([self.program, *arguments], cwd=self.root, env=self.env, capture_output=True,
                              timeout=600)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def replace_arguments(run):
    return ["-E", "auto", "--fallback-encoding", run["fallback"], "-c", "--color", "never", "-i", "*",
            "-s", run["search"], "-r", run["replacement"], WORK]


def expected_status(run):
    outcomes = {file.outcome for file in run["files"]}
    if "failed" in outcomes:
        return EXIT_ERROR
    return EXIT_REPLACED if "changed" in outcomes else EXIT_UNCHANGED


def check_report(failures, where, output, run, dry_run=False):
    """The line of each file and the totals. The dry run writes lines for the files it
    leaves alone or that fail, and the diffs of the others instead of theirs."""
    lines = output.splitlines()
    for file in run["files"]:
        path = f"{WORK}/{file.name}"
        own = [line for line in lines if line.startswith(path + ":") or line.startswith(path + " (")]
        if dry_run and file.outcome in ("changed", "unchanged"):
            failures.check(not own, f"{where}: {path}: expected no report line, got {own}")
            continue
        if not failures.check(len(own) == 1, f"{where}: {path}: expected one report line, got {own}"):
            continue
        line = own[0]
        named = path if file.encoding in ("UTF-8", "binary") else f"{path} ({file.encoding})"
        if file.outcome == "changed":
            failures.check(line == f"{named}: {file.count} replacements made", f"{where}: {line!r}")
        elif file.outcome == "unchanged":
            failures.check(line in (f"{path}: 0 replacements made", f"{named}: 0 replacements made"),
                           f"{where}: {line!r}")
        elif file.outcome == "binary":
            failures.check(line == f"{path}: binary, left as it is", f"{where}: {line!r}")
        else:
            failures.check(re.fullmatch(re.escape(path) + r": \S.*", line) is not None
                           and "replacements made" not in line, f"{where}: failure line {line!r}")
    searched = sum(file.outcome != "binary" for file in run["files"])
    changed = [file for file in run["files"] if file.outcome == "changed"]
    for total, value in (("Number of files searched", searched), ("Number of files modified", len(changed)),
                         ("Total changes made", sum(file.count for file in changed))):
        failures.check(f"{total}: {value}" in lines, f"{where}: no line \"{total}: {value}\"")


def check_failures_on_stderr(failures, where, errors, run):
    for file in run["files"]:
        if file.outcome == "failed":
            failures.check(f"corvasta-cli: {WORK}/{file.name}: " in errors,
                           f"{where}: the failure of {file.name} is not on the standard error: {errors!r}")


def apply_diff(failures, where, old, hunks):
    """old's lines changed by the hunks of one file's unified diff; None when they do not apply."""
    old_lines = old.split("\n")
    new_lines = []
    taken = 0
    for start, body in hunks:
        start = max(start - 1, 0)
        if start < taken:
            failures.check(False, f"{where}: hunks out of order")
            return None
        new_lines += old_lines[taken:start]
        taken = start
        for kind, text in body:
            if kind in " -":
                if taken >= len(old_lines) or old_lines[taken] != text:
                    failures.check(False, f"{where}: diff line {kind}{text!r} is not line {taken + 1} of the file")
                    return None
                taken += 1
            if kind in " +":
                new_lines.append(text)
    return "\n".join(new_lines + old_lines[taken:])


def parse_diff(failures, where, output):
    """The diffs of a dry run's output: the files' paths to their hunks ((old start, [(kind,
    text)])); the rest of the lines, the log, apart."""
    diffs, log = {}, []
    lines = output.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("--- ") and i + 1 < len(lines) and lines[i + 1] == "+++ " + line[4:]:
            path = line[4:]
            failures.check(path not in diffs, f"{where}: {path} has two diffs")
            hunks = diffs.setdefault(path, [])
            i += 2
            while i < len(lines):
                header = re.fullmatch(r"@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@.*", lines[i])
                if not header:
                    break
                old_left = int(header[2]) if header[2] is not None else 1
                new_left = int(header[4]) if header[4] is not None else 1
                body = []
                i += 1
                while (old_left > 0 or new_left > 0) and i < len(lines):
                    kind, text = lines[i][:1], lines[i][1:]
                    if kind == "\\":  # "\ No newline at end of file"
                        i += 1
                        continue
                    if kind not in " -+":
                        break
                    old_left -= kind in " -"
                    new_left -= kind in " +"
                    body.append((kind, text))
                    i += 1
                failures.check(old_left == 0 and new_left == 0, f"{where}: {path}: a hunk is cut short")
                hunks.append((int(header[1]), body))
            continue
        log.append(line)
        i += 1
    return diffs, "\n".join(log)


def check_replace_and_undo(failures, program, fixture, run):
    where = f"{run['name']}: replace"
    tree = os.path.join(fixture, "tree", run["name"])
    with Sandbox(program, tree) as box:
        status, output, errors = box.run(*replace_arguments(run))
        failures.check(status == expected_status(run),
                       f"{where}: exit status {status}, expected {expected_status(run)}\n{output}{errors}")
        check_report(failures, where, output, run)
        check_failures_on_stderr(failures, where, errors, run)

        changed = {file.name for file in run["files"] if file.outcome == "changed"}
        backups = {name + "-00" for name in changed}
        on_disk = snapshot(box.work)
        names = {file.name for file in run["files"]}
        failures.check(set(on_disk) == names | backups | ({".hidden"} if backups else set()),
                       f"{where}: files on disk {sorted(on_disk)}")
        for file in run["files"]:
            expected = read(os.path.join(fixture, "expected", run["name"], file.name))
            failures.check(on_disk.get(file.name) == expected,
                           f"{where}: {file.name} ({file.encoding}, {file.outcome}) differs from its expected bytes")
            if file.name in changed:
                failures.check(on_disk.get(file.name + "-00") == read(os.path.join(tree, file.name)),
                               f"{where}: the backup of {file.name} is not the file as it was")
        if backups:
            listed = set(on_disk.get(".hidden", b"").decode("utf-8").split("\n")) - {""}
            failures.check(listed == backups, f"{where}: .hidden lists {sorted(listed)}")

        where = f"{run['name']}: undo"
        status, output, errors = box.run("--undo")
        failures.check(status == EXIT_REPLACED, f"{where}: exit status {status}\n{output}{errors}")
        on_disk = snapshot(box.work)
        failures.check(set(on_disk) - {".hidden"} == names, f"{where}: files on disk {sorted(on_disk)}")
        for file in run["files"]:
            failures.check(on_disk.get(file.name) == read(os.path.join(tree, file.name)),
                           f"{where}: {file.name} is not as it was before the run")


def check_dry_run(failures, program, fixture, run):
    where = f"{run['name']}: dry run"
    tree = os.path.join(fixture, "tree", run["name"])
    with Sandbox(program, tree) as box:
        before = snapshot(box.root)
        status, output, errors = box.run("--dry-run", *replace_arguments(run))
        failures.check(status == expected_status(run),
                       f"{where}: exit status {status}, expected {expected_status(run)}\n{errors}")
        failures.check(snapshot(box.root) == before, f"{where}: the files on disk changed")
        diffs, log = parse_diff(failures, where, output)
        check_report(failures, where, log, run, dry_run=True)
        check_failures_on_stderr(failures, where, errors, run)
        changed = {f"{WORK}/{file.name}": file for file in run["files"] if file.outcome == "changed"}
        failures.check(set(diffs) == set(changed), f"{where}: diffs of {sorted(diffs)}")
        # Each diff, applied to the file's text, gives the text Python's codecs expect.
        for path, file in changed.items():
            if path not in diffs:
                continue
            old = file.text(read(os.path.join(tree, file.name)))
            new = file.text(read(os.path.join(fixture, "expected", run["name"], file.name)))
            applied = apply_diff(failures, f"{where}: {path}", old, diffs[path])
            failures.check(applied is None or applied == new, f"{where}: the diff of {path} does not give its new text")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: mixed_encodings_test.py CORVASTA_CLI FIXTURE_SCRIPT")
    program, script = os.path.abspath(sys.argv[1]), sys.argv[2]
    failures = Failures()
    with tempfile.TemporaryDirectory(prefix="corvasta-fixture-") as fixture:
        subprocess.run([sys.executable, script, fixture], check=True)
        runs = read_fixture(fixture)
        for run in runs:
            check_replace_and_undo(failures, program, fixture, run)
            check_dry_run(failures, program, fixture, run)
        print(f"{len(runs)} runs: " + ", ".join(f"{run['name']} ({len(run['files'])} files)" for run in runs))
    for message in failures.messages:
        print("FAILED: " + message)
    sys.exit(1 if failures.messages else 0)


if __name__ == "__main__":
    main()
