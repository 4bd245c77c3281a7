#!/usr/bin/env python3
"""Writes the main window's translation table from its readable form.

Reads app/MainForm.ru.txt (one source text a line, "source=translation" where it has a
Russian text; "#" starts a comment line) and replaces the "ResourcesBin" block of wzLang1 in
app/MainForm.txt with the table in its stored form: the source texts as one wide string (every
line followed by CR LF), the number of languages (1), then the code "ru" and its lines
"source=translation" as wide strings. A wide string is an Int32 count of UTF-16 units and the
units, all little-endian. The output is deterministic; run it after every edit of the table."""
import os
import re
import struct
import sys

APP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app")
TABLE = os.path.join(APP, "MainForm.ru.txt")
FORM = os.path.join(APP, "MainForm.txt")
BYTES_PER_LINE = 32  # as the object text writes binary values


def wide(text):
    units = text.encode("utf-16-le")
    return struct.pack("<i", len(units) // 2) + units


def read_table(path):
    sources, lines = [], []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            source, sep, translation = line.partition("=")
            if not source or (sep and not translation) or source in sources:
                sys.exit(f"{path}: bad or repeated line: {line!r}")
            sources.append(source)
            if sep:
                lines.append(line)
    return sources, lines


def block(data, indent):
    digits = data.hex().upper()
    step = 2 * BYTES_PER_LINE
    rows = [" " * (indent + 2) + digits[i:i + step] for i in range(0, len(digits), step)]
    return " " * indent + "ResourcesBin = {\n" + "\n".join(rows) + "\n" + " " * indent + "}\n"


def main():
    sources, lines = read_table(TABLE)
    data = wide("".join(s + "\r\n" for s in sources)) + struct.pack("<i", 1)
    data += wide("ru") + wide("".join(s + "\r\n" for s in lines))
    with open(FORM, encoding="utf-8") as f:
        form = f.read()
    # wzLang1's block: its header, its properties (an old table among them) and its "end".
    found = re.search(r"( *)object wzLang1: TwzLang\n((?:\1  .*\n)*?)\1end\n", form)
    if not found:
        sys.exit(f"{FORM}: no wzLang1 block")
    indent = found.group(1)
    body = re.sub(r" *ResourcesBin = \{\n[0-9A-F\s]*\}\n", "", found.group(2))
    body += block(data, len(indent) + 2)
    start, end = found.span(2)
    with open(FORM, "w", encoding="utf-8", newline="\n") as f:
        f.write(form[:start] + body + form[end:])
    print(f"{len(sources)} source texts, {len(lines)} Russian lines, {len(data)} bytes")


if __name__ == "__main__":
    main()
