#!/usr/bin/env python3
"""Checks the include graph of our sources against the tree's layering.

- Each folder includes only from the folders it may depend on (LAYERS).
- No include cycles, between files or between folders.
- The picture-box widget (shell/picbox/pic_box.h) sits above the pixel,
  decoding and geometry code and the window-system interface: none of those
  reaches it, directly or through another header.

Tests, benchmarks and fuzz targets may include anything they exercise; their
own includes are not checked. Exits 1 with one line per finding.
"""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# What each folder of the program may include from, beside itself.
LAYERS = {
    "core": set(),
    "shell/binding": {"core"},
    "shell/process": {"core", "shell/binding"},
    "shell/picbox": {"core"},
    "shell/window": {"core", "shell/picbox", "shell/process", "resources"},
    "http": {"core", "shell/binding"},
    "resources": {"core"},
    "pictures": {"core", "http", "shell/picbox", "resources"},
    "platform/kernel32": {"shell/binding"},
    "platform/wininet": {"shell/binding"},
    "platform/sdl": {"core", "resources", "shell/binding", "shell/picbox", "shell/window"},
    "app": {"core", "pictures", "platform/sdl", "shell/window", "shell/picbox"},
    "service": {"core", "resources", "shell/binding", "shell/picbox"},
}
UNCHECKED = ("tests/", "bench/", "fuzz/")

WIDGET = "shell/picbox/pic_box.h"
# Files that may reach the widget: its own source and the layers above it.
WIDGET_USERS_IN_PICBOX = {"shell/picbox/pic_box.cpp"}
BELOW_WIDGET_ELSEWHERE = {"shell/window/window_system.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


# Our folders, as tools/source_folders.txt lists them.
FOLDERS = [line for line in (ROOT / "tools" / "source_folders.txt").read_text().splitlines()
           if line and not line.startswith("#")]


def folder_of(path):
    return next((folder for folder in FOLDERS if path.startswith(folder + "/")), path.split("/")[0])


def sources():
    listed = subprocess.run(["git", "ls-files", "*.c", "*.cpp", "*.h"], cwd=ROOT, capture_output=True, text=True,
                            check=True).stdout.split()
    return [p for p in listed if (ROOT / p).exists()]


def main():
    files = sources()
    known = set(files)
    includes = {}
    for path in files:
        text = (ROOT / path).read_text(encoding="utf-8", errors="replace")
        includes[path] = [target for target in INCLUDE.findall(text) if target in known]

    findings = []
    for path, targets in includes.items():
        if path.startswith(UNCHECKED):
            continue
        source_folder = folder_of(path)
        allowed = LAYERS.get(source_folder)
        if allowed is None:
            findings.append(f"{path}: folder {source_folder} has no place in the layering")
            continue
        for target in targets:
            target_folder = folder_of(target)
            if target_folder != source_folder and target_folder not in allowed:
                findings.append(f"{path}: includes {target} ({source_folder} may not depend on {target_folder})")

    # Cycles between files: a depth-first walk that meets a file on its own path.
    state = {}
    def walk(path, trail):
        state[path] = "open"
        for target in includes.get(path, []):
            if state.get(target) == "open":
                cycle = trail[trail.index(target):] + [target]
                findings.append("include cycle: " + " -> ".join(cycle))
            elif target not in state:
                walk(target, trail + [target])
        state[path] = "done"
    for path in files:
        if path not in state:
            walk(path, [path])

    # Cycles between folders of the program.
    folder_edges = {}
    for path, targets in includes.items():
        if path.startswith(UNCHECKED):
            continue
        for target in targets:
            a, b = folder_of(path), folder_of(target)
            if a != b:
                folder_edges.setdefault(a, set()).add(b)
    def reaches(start, goal, seen):
        for nxt in folder_edges.get(start, ()):
            if nxt == goal:
                return True
            if nxt not in seen:
                seen.add(nxt)
                if reaches(nxt, goal, seen):
                    return True
        return False
    for a, bs in sorted(folder_edges.items()):
        for b in sorted(bs):
            if reaches(b, a, {b}):
                findings.append(f"folder cycle: {a} -> {b} -> ... -> {a}")

    # The widget stays above what it is built from.
    def closure(path):
        seen, todo = set(), [path]
        while todo:
            for target in includes.get(todo.pop(), []):
                if target not in seen:
                    seen.add(target)
                    todo.append(target)
        return seen
    for path in files:
        below = (path.startswith("shell/picbox/") and path != WIDGET and path not in WIDGET_USERS_IN_PICBOX) or \
            path in BELOW_WIDGET_ELSEWHERE
        if below and WIDGET in closure(path):
            findings.append(f"{path}: reaches {WIDGET}, which is built on it")

    for finding in sorted(set(findings)):
        print(finding)
    if findings:
        return 1
    print(f"layers: {len(files)} files, includes as the layering allows, no cycles")
    return 0


if __name__ == "__main__":
    sys.exit(main())
