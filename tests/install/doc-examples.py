#!/usr/bin/python3
# Runs every client example of README.md and docs/*.md as written, against the installed
# program on the session bus this runs in: each indented command of a client tool
# (busctl, gdbus, qdbus, lumetra-automation, python3) must succeed, and where the document
# shows a "$ " command with the lines it prints, it must print exactly those.
# Usage: doc-examples.py SOURCE_DIR (the installed bin folder first on PATH).
import glob
import os
import subprocess
import sys
import time

TOOLS = ("busctl", "gdbus", "qdbus", "lumetra-automation", "python3")
SERVICE = "org.quillan.Lumetra32"


def examples(path):
    """(command, expected lines or None) of the indented blocks of one document."""
    found = []
    block = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n") + [""]
    for line in lines:
        if line.startswith("    ") and line.strip():
            block.append(line[4:])
            continue
        if line.strip() and block:
            block = []  # prose: a block ends only at a blank line or a new paragraph
            continue
        if not block:
            continue
        if any(b.startswith("$ ") for b in block):
            command = None
            for b in block:
                if b.startswith("$ "):
                    if command is not None:
                        found.append(command)
                    command = [b[2:], []]
                elif command is not None and command[0].endswith("\\"):
                    command[0] = command[0][:-1] + " " + b.strip()
                elif command is not None:
                    command[1].append(b.rstrip())
            if command is not None:
                found.append(command)
        else:
            found += [[b, None] for b in block if b.split()[0] in TOOLS]
        block = []
    return [(c, e) for c, e in found if c.split()[0] in TOOLS]


def name_has_owner():
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                          "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", SERVICE],
                         capture_output=True, text=True)
    return "true" in out.stdout


def main():
    source = sys.argv[1]
    started = os.path.join(source, "tests", "install", "started.sh")
    documents = [os.path.join(source, "README.md")] + sorted(glob.glob(os.path.join(source, "docs", "*.md")))
    failed = 0
    ran = 0
    for document in documents:
        for command, expected in examples(document):
            # A user types one command after the other: the program the last one started has
            # quit with its client, or held by nobody, soon after. The time limits only end a
            # hang: a sanitized program on two busy cores can take minutes to start or quit.
            deadline = time.monotonic() + 300
            while name_has_owner() and time.monotonic() < deadline:
                time.sleep(0.1)
            run = subprocess.run(["bash", started, "bash", "-c", command], cwd=source, capture_output=True, text=True,
                                 timeout=600)
            ran += 1
            printed = [line.rstrip() for line in run.stdout.rstrip("\n").split("\n")] if run.stdout else []
            where = f"{os.path.relpath(document, source)}: {command}"
            if run.returncode != 0:
                print(f"FAIL {where}: exit {run.returncode}\n{run.stdout}{run.stderr}")
                failed += 1
            elif expected is not None and printed != expected:
                print(f"FAIL {where}: printed {printed}, the document shows {expected}\n{run.stderr}")
                failed += 1
            else:
                print(f"ok   {where}")
    if ran == 0:
        print("FAIL no example found")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
