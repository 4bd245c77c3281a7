#!/usr/bin/env python3
"""Checks that the product code's includes run downward through the house's floors.

Every library folder stands on a floor. A product file (a .cpp or .h of a library or of the
application) may include the headers of its own folder and of folders on lower floors; an
include of a folder on its own floor (a peer) or above it fails, and so does a header of the
libraries underneath (GTK, cairo, OpenGL, the codecs, Bullet) outside platform/. Every library
sees the whole source root, so an upward include of a header-only file would compile: this is
what keeps the layering.

Prints each fault as "file:line: message" and exits 1 when there is any. Arguments, when
given, are the files to check (paths from the project root); otherwise every product file
git knows is checked.
"""

import re
import subprocess
import sys
from pathlib import Path

# The floors, lowest first (floor 1 is the first line). Keep README.md's layout table, which
# numbers them so, in step with this list.
FLOORS = [
    ["platform/rtl", "platform/gpu", "platform/physics"],
    ["platform/raster", "platform/ui"],
    ["graphics"],
    ["scenebase"],
    ["scene3d", "ui2d"],
    ["backends", "controls"],
    ["layers", "forms"],
    ["design"],
    ["app"],
]

# Headers of the libraries the platform layer stands in for: only platform/ includes them.
LIBRARY_HEADERS = re.compile(
    r"^(gtk|gdk|glib|gio|gobject|cairo|pango|harfbuzz|hb|fontconfig|freetype|ft2build|"
    r"EGL|GL|GLES|KHR|png|jpeglib|jerror|gif_lib|tiff|tiffio|zlib|btBullet|bullet|X11)\b"
)

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

FLOOR_OF = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}


def folder_of(path):
    """The library folder a path from the project root lies in, or None."""
    parts = path.split("/")
    for length in (2, 1):
        candidate = "/".join(parts[:length])
        if candidate in FLOOR_OF and len(parts) > length:
            return candidate
    return None


def product_files():
    listed = subprocess.run(
        ["git", "ls-files", "*.cpp", "*.h"], check=True, capture_output=True, text=True
    ).stdout.split()
    return [f for f in listed if folder_of(f)]


def check(path):
    own = folder_of(path)
    if own is None:
        return []
    faults = []
    text = Path(path).read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), start=1):
        match = INCLUDE.match(line)
        if not match:
            continue
        quote, header = match.groups()
        if quote == "<":
            if LIBRARY_HEADERS.match(header) and not own.startswith("platform/"):
                faults.append(f"{path}:{number}: <{header}> is a library's header; only platform/ includes those")
            continue
        target = folder_of(header)
        if target is None or target == own:
            continue
        if FLOOR_OF[target] == FLOOR_OF[own]:
            faults.append(f"{path}:{number}: {own}/ includes \"{header}\" of {target}/, a folder on its own floor")
        elif FLOOR_OF[target] > FLOOR_OF[own]:
            faults.append(f"{path}:{number}: {own}/ includes \"{header}\" of {target}/, a floor above it")
    return faults


def main(arguments):
    files = arguments or product_files()
    faults = [fault for path in files for fault in check(path)]
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) against the house's floors (scripts/check-layers.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
