#!/usr/bin/env python3
"""Fails when class pairs include each other in a circle that crosses folders.

A header and its source are one node (a class pair); an include of a
product header is an edge. Any strongly connected component whose files lie in
more than one folder is reported. The product folders are those of the floor
table in docs/architecture.md.
"""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def product_folders(root):
    row = re.compile(r"^\|\s*[0-9]+(?:\.[0-9]+)?\s*\|\s*`?([a-z0-9_]+)/")
    with open(os.path.join(root, "docs", "architecture.md")) as f:
        return sorted({m.group(1) for m in map(row.match, f) if m})


def graph(root, folders):
    edges = collections.defaultdict(set)
    for top in folders:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if not name.endswith((".h", ".cpp", ".c")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                node = os.path.splitext(path)[0]
                edges[node]
                with open(os.path.join(root, path), errors="replace") as f:
                    for target in INCLUDE.findall(f.read()):
                        if target.split("/")[0] in folders:
                            target = os.path.splitext(target)[0]
                            if target != node:
                                edges[node].add(target)
    return edges


def components(edges):
    """Tarjan's strongly connected components, without recursion."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = 0
    for start in list(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                found.append(sorted(component))
    return found


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    bad = 0
    folders = product_folders(root)
    if not folders:
        print("check-circles: no floor table in docs/architecture.md")
        return 2
    for component in components(graph(root, folders)):
        folders = sorted({os.path.dirname(member) for member in component})
        if len(folders) > 1:
            bad += 1
            print(f"check-circles: {len(component)} class pairs include each other across {', '.join(folders)}:")
            print("    " + " ".join(component))
    if bad:
        print(f"check-circles: {bad} circle(s) cross folders; see docs/architecture.md")
        return 1
    print("check-circles: no circle of files crosses folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
