#!/usr/bin/env python3
"""Checks that the product code's includes run downward through the house's floors.

Every library folder stands on a floor. A product file (any C or C++ source or header of a
library or of the application, and any file of the tree such a file includes) may include the
files of its own library folder and of folders on lower floors; an include of a folder on its
own floor (a peer) or above it fails, and so does one of anything else in the tree (tests/,
bench/, a file of the root) or outside it. Every library sees the whole source root, and a
quoted include also finds files beside the including one, so an upward include of a
header-only file would compile: this is what keeps the layering.

Includes are read as the compilers read them: a leading byte-order mark dropped, continued lines
joined, the text split into tokens as GCC and clang both split it, and any whitespace the
compilers take around the "#"; one under an #if counts whatever the condition. A comment reads as
a space, also one that runs over lines between "#" and "include" or before the header's name; an
apostrophe opens a character literal (don't, also in a skipped group) unless it is a digit
separator within a number (1'000), and a literal left open runs to its line's end.

Each include is resolved as the compiler resolves it (a quoted one first beside the including
file, then from the source root; an angled one from the source root), so `<app/X.h>`,
`"../app/X.h"` and `"X.h"` all count for what they reach, and what they reach is judged by its
real path, whatever links lie on the way. An include through a macro is refused: where it leads
cannot be seen without the build's own macros.

Where GCC and clang, or one of them in a group it skips and where it does not, would split the
text differently, the check cannot tell which reading the build takes, and refuses the text
itself: a quote or a comment's start in a header's name (a backslash, between quotes), a comment
from a #warning or #error or a raw string from any directive running on past its line, a $, a
backslash or a character beyond ASCII outside comments and literals, a number that GCC reads on
over more quotes or over a sign after p (1''2, 1p-2), a raw string's R right after a literal, and
a backslash followed by whitespace with a null character before a line break.

A header that is not a file of the tree must be one of the C++ or C library's or of the system
(SYSTEM_HEADERS). Outside platform/, the libraries platform/ stands in for (GTK, cairo, pango,
OpenGL, Bullet, the codecs; LIBRARIES names them) and any other are refused; platform/ includes
them in angle brackets only: a quoted name that finds no file of the tree would find whatever a
build line puts on the include path (a header of an upper floor).

A symbolic link in the product folders is refused: the same file would be two files of two
floors, and an include of one would reach the other.

A product source in a folder on no floor (a new top-level folder, a new folder of platform/,
a file of platform/ itself) is refused: add the folder to FLOORS and to README.md's layout
table.

Prints each fault as "file:line: message" ("file: message" for a fault of the whole file) and
exits 1 when there is any. Runs from the project root. Arguments, when given, are the files
to check (paths from the project root); otherwise every product file git knows (tracked, or
new and not ignored) is checked.
"""

import bisect
import itertools
import os
import re
import subprocess
import sys
from pathlib import Path, PurePosixPath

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

FLOOR_OF = {folder: level for level, folders in enumerate(FLOORS) for folder in folders}

# Top-level folders that hold no product code: they may include anything, and product code
# includes nothing of theirs.
NOT_PRODUCT = {"tests", "bench", "fuzz", "cmake", "scripts"}

# The kinds of file the compilers read as C or C++ source.
SOURCE_SUFFIXES = {
    ".c", ".cc", ".cpp", ".cxx", ".c++", ".cp", ".h", ".hh", ".hpp", ".hxx", ".h++", ".inc",
    ".inl", ".ipp", ".tpp", ".tcc", ".txx", ".ixx", ".cppm", ".ccm", ".cxxm", ".mpp", ".def",
}

# The libraries platform/ stands in for, by the first part of their headers' names as written
# (with the include folders their pkg-config files add, and Debian's folders themselves).
LIBRARIES = [
    ("GTK", r"gtk|gdk|gtk-[\d.]+|gdk-pixbuf(-[\d.]+)?|gdkconfig\.h|atk(-[\d.]+)?|at-spi[\w.-]*"),
    ("GLib", r"glib(-[\d.]+|-object\.h|-unix\.h|config\.h|\.h)?|gio(-unix-[\d.]+)?|gobject|gmodule(\.h)?"),
    ("cairo", r"cairo([\w-]*\.h)?|pixman(-1|\.h)?"),
    ("pango", r"pango([\w.-]*\.h|-[\d.]+)?|fribidi"),
    ("HarfBuzz", r"harfbuzz|hb(-[\w-]+)?\.h|graphite2"),
    ("fontconfig", r"fontconfig"),
    ("FreeType", r"freetype2?|ft2build\.h"),
    ("OpenGL and EGL", r"EGL|GL|GLES\d*|KHR|epoxy|glvnd|glad|GLFW|gbm\.h|vulkan|drm|xf86drm\.h"),
    ("Bullet", r"bullet|Bullet\w*|LinearMath|bt\w*\.h"),
    ("libpng", r"png\.h|pngconf\.h|pnglibconf\.h|libpng\d*"),
    ("libjpeg", r"jpeglib\.h|jerror\.h|jconfig\.h|jmorecfg\.h|jpegint\.h|turbojpeg\.h|libjpeg[\w-]*"),
    ("giflib", r"gif_lib\.h"),
    ("libtiff", r"tiff\w*\.h(xx)?|libtiff[\w-]*"),
    ("zlib", r"zlib\.h|zconf\.h"),
    ("the window system", r"X11|xcb|xkbcommon|wayland[\w-]*\.h"),
]
LIBRARY_OF = [(name, re.compile(pattern)) for name, pattern in LIBRARIES]

# Headers any product code may include: the C++ library's, the C library's, the system's and
# the compiler's. Anything else outside the tree is a library's, which only platform/ includes.
SYSTEM_HEADERS = set(
    """
    algorithm any array atomic barrier bit bitset cassert ccomplex cctype cerrno cfenv cfloat
    charconv chrono cinttypes ciso646 climits clocale cmath codecvt compare complex concepts
    condition_variable coroutine csetjmp csignal cstdalign cstdarg cstdbool cstddef cstdint
    cstdio cstdlib cstring ctgmath ctime cuchar cwchar cwctype deque exception execution
    expected filesystem flat_map flat_set format forward_list fstream functional future
    generator initializer_list iomanip ios iosfwd iostream istream iterator latch limits list
    locale map mdspan memory memory_resource mutex new numbers numeric optional ostream print
    queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
    source_location span spanstream sstream stack stacktrace stdexcept stdfloat stop_token
    streambuf string string_view syncstream system_error text_encoding thread tuple
    type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant
    vector version cxxabi.h

    assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h
    math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h
    stdio.h stdlib.h stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h
    wctype.h

    aio.h alloca.h byteswap.h cpio.h dirent.h dlfcn.h elf.h endian.h err.h error.h execinfo.h
    fcntl.h features.h fnmatch.h fts.h ftw.h getopt.h glob.h grp.h iconv.h ifaddrs.h
    langinfo.h libgen.h libintl.h link.h malloc.h memory.h mntent.h monetary.h mqueue.h
    netdb.h nl_types.h paths.h poll.h pthread.h pty.h pwd.h regex.h sched.h search.h
    semaphore.h spawn.h strings.h syscall.h sysexits.h syslog.h tar.h termios.h ucontext.h
    unistd.h utime.h utmp.h wordexp.h cpuid.h mm_malloc.h arm_neon.h
    """.split()
)
SYSTEM_FOLDERS = {"sys", "bits", "gnu", "arpa", "net", "netinet", "linux", "asm", "asm-generic", "ext"}
INTRINSICS = re.compile(r"\w*intrin\.h")

# The whitespace the compilers read past within a line, as around a directive's "#": a null
# character is ignored with a warning.
SPACE = r"[ \t\f\v\0]"

# A backslash that ends a line joins it to the next, also with whitespace between. A null
# character there is whitespace to GCC, which joins the lines, but not to clang, which does not.
SPLICE = re.compile(r"\\[ \t\f\v]*\n")
SPLICE_OVER_NULL = re.compile(r"\\[ \t\f\v]*\0[ \t\f\v\0]*\n")

# The tokens of a line as both compilers split it (in C++20 neither takes trigraphs). A comment
# reads as a space, also one that runs over line breaks, and a raw string may run over them too;
# a literal left open runs to its line's end (no error where a group is skipped). A quote in a
# number is a digit separator (1'000; after 1'e no sign follows, and only a hexadecimal number
# takes one after p); anywhere else it opens a character literal, also after a name (don't) or
# where no letter or digit follows it (1'+2).
COMMENT = r"/\*(?s:.*?)(?:\*/|\Z)|//[^\n]*"
RAW = r'(?:u8|[uUL])?R"(?P<delimiter>[^()\\\s"]{0,16})\((?s:.*?)\)(?P=delimiter)"'
LITERAL = r"""(?:u8|[uUL])?(?:"(?:\\.|[^"\\\n])*"?|'(?:\\.|[^'\\\n])*'?)"""
NUMBER = r"0[xX](?:[eEpP][+-]|'?\w|\.)*|\.?\d(?:[eE][+-]|'?\w|\.)*"
NAME = r"[A-Za-z_]\w*"
TOKEN = re.compile(
    rf"(?P<space>{SPACE}+|{COMMENT})|(?P<raw>{RAW})|(?P<literal>{LITERAL})|(?P<number>{NUMBER})"
    rf"|(?P<name>{NAME})|(?P<newline>\n)|(?P<other>%:|.)",
    re.ASCII,
)
# The same, fast: a line that is no directive, to its end.
CODE = re.compile(rf"(?:{SPACE}+|{COMMENT}|{RAW}|{LITERAL}|{NUMBER}|{NAME}|[^\n])*", re.ASCII)
# What a line has when the compilers may split it differently (see odd_token).
ODD_HINT = re.compile(r"''|[pP][+-]|R\"|[$\\]|[^\x00-\x7f]")

# A line's start: whitespace and comments, then a directive's "#" (or the digraph %:), if any.
LINE_START = re.compile(rf"(?:{SPACE}|{COMMENT})*(?P<hash>#|%:)?")

# The directives that include, and what GCC reads as a header's name after them, also in a group
# it skips, where clang reads tokens.
INCLUDES = {"include", "include_next", "import"}
HEADER_NAME = re.compile(r'<[^>\n]*>|"[^"\n]*"')
# A header's name where the compilers evaluate __has_include, and tokens where they skip it.
HAS_INCLUDE = re.compile(rf"(?:{SPACE}|{COMMENT})*\((?:{SPACE}|{COMMENT})*({HEADER_NAME.pattern})")
# What GCC reads a number on over and clang does not: more quotes (1''2), and a sign after p in
# a number that is not hexadecimal (1p-2).
NUMBER_GOES_ON = re.compile(r"''|(?<=[^'][pP])[+-]")
# A raw string's prefix right after a literal, which GCC reads as the literal's suffix.
RAW_PREFIX = re.compile(r'(?:u8|[uUL])?R"')


def odd_header(name):
    """Why a header's name could read otherwise where a compiler reads it as tokens, or None."""
    if name[0] == "<" and re.search(r"""['"]|/[*/]""", name) or name[0] == '"' and "\\" in name:
        return (
            f"{name}: a quote or a comment's start in a header's name (a backslash, between quotes) "
            "opens a literal or a comment where a compiler reads the name as tokens (clang in a group it "
            "skips, both in a condition they do not evaluate), so the lines after could read otherwise: "
            "rename the header"
        )
    return None


def odd_token(text, token, directive):
    """Why the two compilers could read on from a token differently, or None. directive is the name
    of the directive whose line the token is on ("" if it has none, None on a line of code)."""
    kind, written = token.lastgroup, token.group()
    if kind == "number" and NUMBER_GOES_ON.match(text, token.end()):
        return f"GCC reads the number {written} on over what follows it, clang does not"
    if kind in ("literal", "raw") and RAW_PREFIX.match(text, token.end()):
        return "a raw string's R right after a literal: GCC reads it as the literal's suffix, clang as a raw string"
    if kind == "other" and (written in ("$", "\\") or not written.isascii()):
        return (
            f"{written!r} outside comments and literals: GCC and clang read it into numbers and names "
            "differently, so a quote after it could open a literal for one and not the other"
        )
    if directive is not None and kind == "raw" and "\n" in written:
        return "a raw string going on past its directive's line: GCC ends it at the line's end, clang does not"
    if directive in ("warning", "error") and kind == "space" and "\n" in written:
        return (
            f"#{directive} with a comment going on past its line: clang takes the line's rest as the message "
            "and reads the lines after as code, GCC reads them as the comment"
        )
    if directive is not None and written in ("__has_include", "__has_include_next"):
        header = HAS_INCLUDE.match(text, token.end())
        return header and odd_header(header.group(1))
    return None


def line_tokens(text, position, end=None):
    """The tokens from a position to its line's end (or to end)."""
    tokens = []
    for token in TOKEN.finditer(text, position, len(text) if end is None else end):
        if token.lastgroup == "newline":
            break
        tokens.append(token)
    return tokens


def is_comment(token):
    return token.lastgroup == "space" and token.group()[0] == "/"


def read(text):
    """What the compilers read of a source: each include directive as (line, directive name, what
    follows the name), and each place that GCC and clang, or one compiler where it skips a group
    and where not, could read otherwise, as (line, fault)."""
    text = text.removeprefix("\ufeff").replace("\r\n", "\n").replace("\r", "\n")
    odd = [
        (text.count("\n", 0, match.start()) + 1, "a backslash, whitespace with a null character and a line break: "
         "GCC joins the lines, clang does not")
        for match in SPLICE_OVER_NULL.finditer(text)
    ]
    # Join continued lines, keeping where each join was so that lines can be told as written.
    pieces = SPLICE.split(text)
    joins = list(itertools.accumulate(len(piece) for piece in pieces[:-1]))
    text = "".join(pieces)
    breaks = [match.start() for match in re.finditer("\n", text)]

    def line(position):
        return bisect.bisect_left(breaks, position) + bisect.bisect_right(joins, position) + 1

    includes = []
    position = 0
    while position < len(text):
        start = LINE_START.match(text, position)
        directive = None
        if start.group("hash"):
            tokens = line_tokens(text, start.end())
            end = tokens[-1].end() if tokens else start.end()
            words = [token for token in tokens if token.lastgroup != "space"]
            directive = words[0].group() if words and words[0].lastgroup == "name" else ""
            if directive in INCLUDES:
                header = HEADER_NAME.match(text, words[1].start()) if len(words) > 1 else None
                fault = header and odd_header(header.group())
                # What follows the name, its comments read as spaces.
                after = tokens[tokens.index(words[0]) + 1 :]
                rest = "".join(" " if is_comment(token) else token.group() for token in after)
                if fault:
                    odd.append((line(start.start("hash")), fault))
                else:
                    includes.append((line(start.start("hash")), directive, rest.strip()))
        else:
            # A line of code, read token by token only where the compilers could read it otherwise.
            end = CODE.match(text, start.end()).end()
            tokens = line_tokens(text, start.end(), end) if ODD_HINT.search(text, start.end(), end) else []
        faults = (odd_token(text, token, directive) for token in tokens)
        odd += [(line(token.start()), fault) for token, fault in zip(tokens, faults) if fault]
        position = end + 1
    return includes, odd


def floor_folder(path):
    """The library folder a path from the project root lies in, or None."""
    parts = PurePosixPath(path).parts
    for length in (2, 1):
        candidate = "/".join(parts[:length])
        if candidate in FLOOR_OF and len(parts) > length:
            return candidate
    return None


def is_source(path):
    return PurePosixPath(path).suffix.lower() in SOURCE_SUFFIXES


def is_product(path):
    parts = PurePosixPath(path).parts
    return len(parts) > 1 and parts[0] not in NOT_PRODUCT and not parts[0].startswith(".")


def listed_files():
    """Every file git knows (tracked, or new and not ignored); a link is one file, whatever it
    points at."""
    listed = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
        check=True,
        capture_output=True,
        text=True,
    ).stdout.split("\0")
    return sorted(f for f in listed if f)


def header_of(rest):
    """The quote and header name of an include's operand, or None when it is no header name."""
    match = re.match(r'"([^"\n]+)"|<([^>\n]+)>', rest)
    if not match:
        return None
    return ('"', match.group(1)) if match.group(1) is not None else ("<", match.group(2))


def real_path(root, place):
    """The real path of a place, from the root (None when it lies outside)."""
    real = Path(os.path.realpath(root / place))
    try:
        return real.relative_to(os.path.realpath(root)).as_posix()
    except ValueError:
        return None


def resolve(root, path, quote, header):
    """What an include reaches as the compiler finds it: (the real path from the root, or None
    when it is no file of the tree; whether it leaves the tree)."""
    name = PurePosixPath(header)
    candidates = []
    if name.is_absolute():
        candidates.append(name)
    else:
        if quote == '"':
            candidates.append(PurePosixPath(path).parent / name)
        candidates.append(name)
    # As the file system finds it: each link followed where it stands, then ".." climbs from
    # where the link led.
    for candidate in candidates:
        if (root / candidate).is_file():
            real = real_path(root, candidate)
            return real, real is None
    normal = [PurePosixPath(os.path.normpath(candidate)) for candidate in candidates]
    inside = []
    for candidate in normal:
        if candidate.is_absolute():
            try:
                candidate = candidate.relative_to(PurePosixPath(root.resolve().as_posix()))
            except ValueError:
                continue
        if candidate.parts and candidate.parts[0] != "..":
            inside.append(candidate)
    if name.is_absolute() or ".." in name.parts:
        # A path written to climb or from the file system's root: it names a place, there or not.
        return (inside[0].as_posix(), False) if inside else (None, True)
    if len(name.parts) > 1 and (root / name.parts[0]).is_dir():
        # A file not there (yet) in a folder of the tree.
        return name.as_posix(), False
    return None, False


def library_of(header):
    first = PurePosixPath(header).parts[0]
    for name, pattern in LIBRARY_OF:
        if pattern.fullmatch(first):
            return name
    return None


def is_system(header):
    parts = PurePosixPath(header).parts
    return header in SYSTEM_HEADERS or parts[0] in SYSTEM_FOLDERS or bool(INTRINSICS.fullmatch(header))


def check(root, path, reached):
    """The faults of one product file; adds the files of the tree it includes to reached."""
    own = floor_folder(path)
    if own is None:
        parts = PurePosixPath(path).parts
        folder = "/".join(parts[:2] if parts[0] == "platform" and len(parts) > 2 else parts[:1])
        return [
            f"{path}: {folder}/ is on no floor: add it to FLOORS in scripts/check-layers.py and to "
            "README.md's layout table, or move the file into a library's folder"
        ]
    try:
        text = (root / path).read_text(encoding="utf-8", errors="replace")
    except OSError as error:
        return [f"{path}: cannot be read ({error.strerror})"]
    includes, odd = read(text)
    faults = [f"{path}:{line}: {fault}" for line, fault in odd]
    for line, directive, rest in includes:
        where = f"{path}:{line}:"
        written = header_of(rest)
        if not rest:
            faults.append(f"{where} #{directive} with nothing after it on its line")
            continue
        if written is None:
            faults.append(
                f"{where} #{directive} {rest} is through a macro: write the header's name, "
                "so that where it leads can be checked"
            )
            continue
        quote, header = written
        shown = f'"{header}"' if quote == '"' else f"<{header}>"
        target, outside = resolve(root, path, quote, header)
        if outside:
            faults.append(f"{where} {shown} reaches outside the source tree")
            continue
        if target is None:
            if is_system(header) or (own.startswith("platform/") and quote == "<"):
                continue
            if own.startswith("platform/"):
                faults.append(
                    f"{where} {shown} is no file of this tree: platform/ writes other libraries' headers in "
                    "angle brackets, and a quoted name that finds nothing beside it or from the root finds "
                    "whatever the build puts on the include path"
                )
                continue
            library = library_of(header)
            if library:
                faults.append(f"{where} {shown} is a header of {library}; only platform/ includes those")
            else:
                faults.append(
                    f"{where} {shown} is neither a file of this tree nor a header of the C++ or C library "
                    "or of the system; only platform/ includes other libraries' headers "
                    "(if it is the system's, add it to SYSTEM_HEADERS in scripts/check-layers.py)"
                )
            continue
        if (root / target).is_file():
            reached.add(target)
        folder = floor_folder(target)
        reaches = shown if target == header else f"{shown} ({target})"
        if folder == own:
            continue
        if folder is None:
            top = PurePosixPath(target).parts[0]
            if len(PurePosixPath(target).parts) == 1:
                faults.append(f"{where} {own}/ includes {reaches}, a file of the root, which is no library")
            elif is_product(target):
                faults.append(f"{where} {own}/ includes {reaches}, of a folder on no floor")
            else:
                faults.append(f"{where} {own}/ includes {reaches} of {top}/, which product code never includes")
        elif FLOOR_OF[folder] == FLOOR_OF[own]:
            faults.append(f"{where} {own}/ includes {reaches} of {folder}/, a folder on its own floor")
        elif FLOOR_OF[folder] > FLOOR_OF[own]:
            faults.append(f"{where} {own}/ includes {reaches} of {folder}/, a floor above it")
    return faults


def link_fault(root, path):
    """The fault of a symbolic link in the product folders, naming where it leads."""
    real = real_path(root, path)
    to = real if real is not None else os.path.realpath(root / path)
    return (
        f"{path}: is a symbolic link, to {to}; the product folders hold no links, since what an "
        "include reaches is judged by its real path: include that by its own path"
    )


def main(arguments):
    root = Path(".")
    given = list(arguments) if arguments else listed_files()
    faults = [link_fault(root, path) for path in given if is_product(path) and (root / path).is_symlink()]
    pending = [path for path in given if (arguments or is_source(path)) and not (root / path).is_symlink()]
    checked = set()
    # Files of the tree the product code includes are product code too, whatever their kind.
    while pending:
        path = pending.pop(0)
        if path in checked or not is_product(path):
            continue
        checked.add(path)
        reached = set()
        faults += check(root, path, reached)
        pending += sorted(reached - checked)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) against the house's floors (scripts/check-layers.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
