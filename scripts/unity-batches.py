#!/usr/bin/env python3
"""Writes the unity (jumbo) batch files of one build target.

Usage: unity-batches.py <source root> <output folder> <batch size> <request file>
Each line of the request file names a target and its sources (paths from the
source root), separated by spaces. Prints "<target> <batch file>" for each
batch file written.

Files compiled as one unit share their file-local names (anonymous namespaces,
`static` at namespace scope, macros), so two files that both define a
`kMembers` table or a `Trim` helper cannot share a batch. Each source's
file-local names are read here and the files are dealt into batches so that no
batch holds two files that define the same one. Batch files are rewritten only
when their text changes, so a configure that changes nothing rebuilds nothing.
"""
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_]\w*")
TOKEN = re.compile(r"[A-Za-z_]\w*|::|[{}();=\[\]<>,:]|\S")
MACRO = re.compile(r"[A-Z][A-Z0-9_]*")
DECL_END = {"(", "=", "[", "{", ";"}
KEYWORDS = {
    "const", "constexpr", "static", "inline", "volatile", "unsigned", "signed", "long", "short", "int",
    "char", "bool", "float", "double", "void", "auto", "extern", "thread_local", "mutable", "struct",
    "class", "enum", "union", "typename", "template", "operator", "return", "using", "typedef",
    "namespace", "noexcept", "override", "final", "explicit", "virtual", "friend", "constinit", "consteval",
}


def strip(text):
    """Source text without comments, string and character literals (kept as empty quotes)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            j = text.find("(", i + 2)
            delim = ")" + text[i + 2:j] + '"'
            k = text.find(delim, j + 1)
            i = n if k < 0 else k + len(delim)
            out.append('""')
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""')
        else:
            out.append(c)
            i += 1
    return "".join(out)


def local_names(path):
    """The names a source defines with internal linkage, or as macros, keyed by enclosing namespace."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip(f.read())
    names = set()
    code = []
    for line in text.splitlines():
        s = line.strip()
        if s.startswith("#"):
            m = re.match(r"#\s*define\s+(\w+)", s)
            if m:
                names.add(("#", m.group(1)))
            code.append("")
        else:
            code.append(line)
    tokens = TOKEN.findall("\n".join(code))
    # scope stack entries: ("ns", name) for named namespaces, ("anon",) and ("block",)
    stack, stmt = [], []
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if not stmt and MACRO.fullmatch(t) and i + 1 < len(tokens) and tokens[i + 1] == "(":
            # a macro at namespace scope, often without its semicolon (IMPLEMENT_DYNAMIC(...)):
            # what it expands to is not ours to see, so skip its arguments
            depth, i = 0, i + 1
            while i < len(tokens):
                depth += {"(": 1, ")": -1}.get(tokens[i], 0)
                i += 1
                if depth == 0:
                    break
            continue
        if t == "{":
            if len(stmt) >= 1 and stmt[0] == "namespace":
                named = [x for x in stmt[1:] if IDENT.fullmatch(x)]
                stack.append(("ns", "::".join(named)) if named else ("anon",))
            elif len(stmt) >= 2 and stmt[0] == "extern" and stmt[1] == '""':
                stack.append(("ns", ""))
            else:
                record(stmt, stack, names)
                stack.append(("block",))
                # skip the block's body
                depth = 1
                i += 1
                while i < len(tokens) and depth:
                    depth += {"{": 1, "}": -1}.get(tokens[i], 0)
                    i += 1
                stack.pop()
                # a class or enum body ends at its semicolon; a function body at the brace
                head = stmt[: stmt.index("(")] if "(" in stmt else stmt
                ends_at_semicolon = "=" in head or (stmt and stmt[0] in ("struct", "class", "enum", "union"))
                stmt = ["__after_body__"] if ends_at_semicolon else []
                continue
            stmt = []
        elif t == "}":
            if stack:
                stack.pop()
            stmt = []
        elif t == ";":
            record(stmt, stack, names)
            stmt = []
        else:
            stmt.append(t)
        i += 1
    return names


def record(stmt, stack, names):
    if not stmt or stmt[0] == "__after_body__" or any(s[0] == "block" for s in stack):
        return
    # Names with external linkage count too: one of them beside a file-local
    # namesake of another file makes calls ambiguous.
    where = "::".join(s[1] for s in stack if s[0] == "ns")
    toks = list(stmt)
    while len(toks) >= 2 and toks[0] == "[" and toks[1] == "[":  # attributes: [[noreturn]]
        close = next((j for j in range(2, len(toks) - 1) if toks[j] == "]" and toks[j + 1] == "]"), None)
        if close is None:
            return
        toks = toks[close + 2:]
    if toks and toks[0] == "template":
        depth, j = 0, 1
        while j < len(toks):
            depth += {"<": 1, ">": -1}.get(toks[j], 0)
            j += 1
            if depth == 0:
                break
        toks = toks[j:]
    if not toks:
        return
    if toks[0] == "using":
        if len(toks) >= 3 and toks[2] == "=":
            names.add((where, toks[1]))
        return
    if toks[0] in ("struct", "class", "enum", "union"):
        rest = [x for x in toks[1:] if IDENT.fullmatch(x) and x not in ("class", "struct", "final")]
        if rest:
            names.add((where, rest[0]))
        return
    if "operator" in toks:
        return
    # a macro at namespace scope (TEST(...) {...}, Q_DECLARE_METATYPE(...)) declares nothing of ours
    if re.fullmatch(r"[A-Z][A-Z0-9_]*", toks[0]) and len(toks) > 1 and toks[1] == "(":
        return
    name, prev = None, None
    for x in toks:
        if x in DECL_END:
            break
        if IDENT.fullmatch(x) and x not in KEYWORDS:
            name = None if prev == "::" else x
        prev = x
    if name:
        names.add((where, name))


def batches(root, sources, size):
    # Keyed by name alone: a using-directive brings one namespace's names beside another's.
    files = [(s, {name for _, name in local_names(os.path.join(root, s))}) for s in sources]
    out = []  # [(list of sources, set of names)]
    for src, names in files:
        for members, taken in out:
            if len(members) < size and not (names & taken):
                members.append(src)
                taken |= names
                break
        else:
            out.append(([src], set(names)))
    return [m for m, _ in out]


def write_batches(root, folder, target, size, sources):
    written = []
    for index, members in enumerate(batches(root, sorted(sources), size)):
        path = os.path.join(folder, f"{target}_{index}.cpp")
        text = f"// Generated: sources of {target} compiled as one unit.\n" + "".join(
            f'#include "{m}"\n' for m in members)
        try:
            with open(path, encoding="utf-8") as f:
                same = f.read() == text
        except OSError:
            same = False
        if not same:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        written.append(path)
    return written


def main():
    root, folder, size, request = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    os.makedirs(folder, exist_ok=True)
    keep, lines = set(), []
    with open(request, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if len(words) < 3:
                continue
            for path in write_batches(root, folder, words[0], size, words[1:]):
                keep.add(os.path.basename(path))
                lines.append(f"{words[0]} {path}")
    # batch files of an earlier configure go
    for name in os.listdir(folder):
        if name.endswith(".cpp") and name not in keep:
            os.remove(os.path.join(folder, name))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
