#!/usr/bin/env python3
"""Prints the sources a test program keeps in the build of the paced tests.

Usage: paced-sources.py <test program> <list>... -- <source>...
The lists are tests/paced.txt and tests/unsanitized.txt: "<program> <ctest name
regex>" per line. A source is kept when it defines or instantiates a test suite
the lists name for this program, or defines no test at all (a fixture or a
helper the kept ones may call); a source holding only other suites' tests is
left out, since that build runs nothing of it. A program the lists do not name
keeps every source. scripts/ctest.sh fails the paced run if a line of the lists
then matches no test, so a suite this reading misses cannot drop out unseen.
"""
import re
import sys

DEFINES = re.compile(r"^\s*(?:TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\s*\(\s*(\w+)\s*,", re.M)
INSTANTIATES = re.compile(
    r"^\s*(?:INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P)\s*\(\s*\w*\s*,\s*(\w+)\s*,", re.M)


def suite_patterns(program, lists):
    """The suite part of each line naming the program: before the first "\\." outside
    parentheses, without a parameterised suite's "<prefix>/"."""
    patterns = []
    for path in lists:
        with open(path, encoding="utf-8") as f:
            for line in f:
                fields = line.split()
                if len(fields) < 2 or fields[0].startswith("#") or fields[0] != program:
                    continue
                name, depth, end = fields[1], 0, None
                for i, c in enumerate(name):
                    if c == "(":
                        depth += 1
                    elif c == ")":
                        depth -= 1
                    elif depth == 0 and name.startswith("\\.", i):
                        end = i
                        break
                suite = name[:end] if end is not None else name
                suite = re.sub(r"^\w+/", "", suite)
                patterns.append(re.compile(f"(?:{suite})$"))
    return patterns


def main(argv):
    split = argv.index("--")
    program, lists, sources = argv[1], argv[2:split], argv[split + 1:]
    patterns = suite_patterns(program, lists)
    for source in sources:
        if patterns and source.endswith(".cpp"):
            with open(source, encoding="utf-8", errors="replace") as f:
                text = f.read()
            suites = set(DEFINES.findall(text)) | set(INSTANTIATES.findall(text))
            if suites and not any(p.match(s) for p in patterns for s in suites):
                continue
        print(source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
