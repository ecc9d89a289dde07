#!/usr/bin/env python3
"""Checks that the folders of source/shell stand in floors.

A folder's files may include the headers of its own folder and of folders on
lower floors, never of a folder on its own floor or above: what a floor
builds on lies below it, so no include runs upward and no two folders build
on each other. A header that a lower floor needs lives on that floor.

Usage: check_shell_floors.py SHELL_FOLDER
Prints every include that breaks the order and exits 1; exits 0 when none.
"""

import pathlib
import re
import sys

# Lowest floor first. A new folder of source/shell takes its place here.
FLOORS = [
    ["text", "log", "xml", "scramble"],
    ["config", "prompt", "custom_menu", "app"],
    ["download", "requests"],
    ["update"],
    ["preproc"],
    ["script", "grid"],
    ["remote", "userio"],
    ["ui"],
]

FLOOR_OF = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]shell/([^/">]+)/[^">]*[">]')


def folder_of(path, shell):
    parts = path.relative_to(shell).parts
    return parts[0] if len(parts) > 1 else None


def faults(shell):
    found = []
    for path in sorted(shell.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        source = folder_of(path, shell)
        if source is None:
            continue
        if source not in FLOOR_OF:
            found.append(f"{path}: folder {source}/ has no floor in {__file__}")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target == source:
                continue
            if target not in FLOOR_OF:
                found.append(f"{path}:{number}: includes {target}/, which has no floor")
            elif FLOOR_OF[target] >= FLOOR_OF[source]:
                found.append(f"{path}:{number}: {source}/ (floor {FLOOR_OF[source]}) includes "
                             f"{target}/ (floor {FLOOR_OF[target]}): {line.strip()}")
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    shell = pathlib.Path(argv[1])
    if not shell.is_dir():
        print(f"{shell}: no such folder", file=sys.stderr)
        return 2
    found = faults(shell)
    for fault in found:
        print(fault)
    if found:
        print(f"{len(found)} include(s) run against the floor order")
        return 1
    print("every include of source/shell runs to a lower floor")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
