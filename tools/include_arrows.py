#!/usr/bin/env python3
"""Counts the include arrows that run back up the layers.

A unit is a header and its source (foo.h and foo.cpp). The folders are
layers, from the bottom: common/, platform/, then the program folders, which
may use the two below them but not each other. An arrow runs back up when
  - a unit includes one of a higher layer or of another program's folder, or
  - it closes a loop between units: within a group of units that include
    each other round, an arrow from the unit that reaches fewer others to
    one that reaches more counts as running back up.
Tests, benchmarks, fuzz targets and tools are left out: they sit above all.

  tools/include_arrows.py          the count per folder, and the arrows
  tools/include_arrows.py --count  the total only
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BOTTOM = {"common": 0, "platform": 1}
SKIP = {"tests", "bench", "fuzz", "tools", "testing", "build", "material"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def units():
    graph = {}
    for folder, dirs, files in os.walk(ROOT):
        rel = os.path.relpath(folder, ROOT)
        dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith(".") and not d.startswith("build")]
        if rel == ".":
            continue
        for f in files:
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.join(rel, f)
            unit = os.path.splitext(path)[0]
            with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as fh:
                text = fh.read()
            deps = graph.setdefault(unit, set())
            for inc in INCLUDE.findall(text):
                target = os.path.splitext(inc)[0]
                if target != unit and os.path.exists(os.path.join(ROOT, inc)):
                    deps.add(target)
    return graph


def layer(unit):
    top = unit.split(os.sep)[0]
    return BOTTOM.get(top, 2), top


def reach(graph, start):
    seen, todo = set(), [start]
    while todo:
        u = todo.pop()
        for v in graph.get(u, ()):
            if v not in seen:
                seen.add(v)
                todo.append(v)
    return seen


def back_arrows(graph):
    reached = {u: reach(graph, u) for u in graph}
    arrows = []
    for u, deps in graph.items():
        lu, fu = layer(u)
        for v in deps:
            lv, fv = layer(v)
            if lv > lu or (lu == lv == 2 and fu != fv):
                arrows.append((u, v, "layer"))
            elif u in reached.get(v, ()) and (len(deps), u) < (len(graph.get(v, ())), v):
                arrows.append((u, v, "loop"))
    return sorted(arrows)


def main():
    arrows = back_arrows(units())
    if "--count" in sys.argv:
        print(len(arrows))
        return
    per = {}
    for u, v, why in arrows:
        per.setdefault(u.split(os.sep)[0], []).append((u, v, why))
    for folder in sorted(per):
        print(f"{folder}: {len(per[folder])}")
        for u, v, why in per[folder]:
            print(f"  {u} -> {v} ({why})")
    print(f"total: {len(arrows)}")


if __name__ == "__main__":
    main()
