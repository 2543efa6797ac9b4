#!/usr/bin/env python3
"""Checks that every source folder includes only the folders below it.

    check_layers.py SRC_DIR

A folder may include itself and the folders its row names; an include of any other folder of
the program (one that reaches up or sideways) is reported with its file and line, and the
script exits 1.
"""

import os
import re
import sys

# Each folder and the folders it may include, lowest layer first. The toolkit (gui) and the
# platform stand-ins know nothing of the program; the engine (core) and the online client know
# nothing of the toolkit; the pages know nothing of the app object or the window.
ALLOWED = {
    "platform": set(),
    "records": {"platform"},
    "protocol": {"platform", "records"},
    "core": {"platform", "records", "protocol"},
    "gui": set(),
    "svg": {"gui"},
    # Pictures are decoded into the toolkit's plain image types, in a child the platform bounds.
    "pictures": {"platform", "gui", "records"},
    "api": {"platform", "records", "protocol", "core", "pictures"},
    "update": {"platform", "records", "protocol", "core", "api"},
    "icon": {"platform", "records", "gui"},
    "tray": {"platform", "records", "core", "icon"},
    "capture": {"platform", "records", "protocol", "core", "gui"},
    "ui/kit": {"platform", "records", "protocol", "core", "gui"},
    "ui/timer": {"platform", "records", "protocol", "core", "gui", "ui/kit"},
    "ui/pages": {"platform", "records", "protocol", "core", "gui", "pictures", "icon", "ui/kit"},
}
# The app and the window, and the program's entry, may include every folder.
TOP = {"ui", "."}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The folder of ALLOWED (or TOP) that a path below src/ belongs to."""
    parts = path.split("/")
    if len(parts) >= 3 and f"{parts[0]}/{parts[1]}" in ALLOWED:
        return f"{parts[0]}/{parts[1]}"
    return parts[0] if len(parts) > 1 else "."


def main():
    src = sys.argv[1]
    faults = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(root, name), src)
            here = folder_of(path)
            if here in TOP:
                continue
            if here not in ALLOWED:
                faults.append(f"{path}: the folder {here} has no row in the layer table")
                continue
            with open(os.path.join(src, path), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    there = folder_of(m.group(1))
                    if there != here and there not in ALLOWED[here]:
                        faults.append(f"{path}:{number}: {here} includes {m.group(1)}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
