#!/usr/bin/env python3
"""The check of the floors (scripts/check-layers.py) run over a small source tree of its own.

Every case is a few files written into one fake tree, with the faults the check must report for
them ((file, line), line None for a fault of the whole file); a case with none must pass. A file
given as a Link is a symbolic link to its text. The tree is a git repository, as the project is,
and the check runs from its root.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"

# The headers the cases include; each is a plain file of the fake tree.
TARGETS = [
    "app/MainForm.h",
    "design/Tool.h",
    "graphics/Color.h",
    "scene3d/Mesh.h",
    "ui2d/Object.h",
    "controls/Button.h",
    "controls/styles/Flat.h",
    "platform/rtl/Text.h",
    "platform/ui/Window.h",
    "tests/support/Pixels.h",
    "config.h",  # a file of the root, no product source
]

UP = '#include "app/MainForm.h"\n'

# The headers of the libraries platform/ stands in for, as product code could write them.
LIBRARY_HEADERS = [
    "<gtk/gtk.h>", '"gtk/gtk.h"', "<gdk/gdkx.h>", "<glib.h>", "<glib-object.h>", "<gio/gio.h>",
    "<cairo.h>", "<cairo-ft.h>", "<pango/pangocairo.h>", "<hb.h>", "<harfbuzz/hb-ft.h>",
    "<fontconfig/fontconfig.h>", "<ft2build.h>", "<freetype/freetype.h>",
    "<EGL/egl.h>", "<GL/gl.h>", "<GLES2/gl2.h>", "<GLES3/gl3.h>", "<KHR/khrplatform.h>",
    "<epoxy/gl.h>", "<LinearMath/btVector3.h>", "<BulletDynamics/Dynamics/btRigidBody.h>",
    "<BulletCollision/CollisionShapes/btBoxShape.h>", "<BulletSoftBody/btSoftBody.h>",
    "<bullet/btBulletDynamicsCommon.h>", "<btBulletDynamicsCommon.h>", "<turbojpeg.h>",
    "<jpeglib.h>", "<png.h>", "<libpng16/png.h>", "<gif_lib.h>", "<tiffio.h>", "<zlib.h>",
    "<X11/Xlib.h>", "<xcb/xcb.h>",
]
# Headers of libraries nobody listed: neither the tree's, nor the C++ or C library's, nor the system's.
OTHER_HEADERS = ["<lzma.h>", "<openssl/ssl.h>", '"webp/decode.h"']


class Link(str):
    """A file of a case that is a symbolic link to this path."""


# Whitespace the compilers read past at a directive's start and between "#" and its name.
DIRECTIVE_SPACES = [
    ("form feed", "\f"), ("vertical tab", "\v"), ("null character", "\0"), ("every kind", " \t\f\v\0")
]


def case(name, files, faults=(), says=""):
    """A case: its files, and its faults as (file, line), each of which says says, or as (file, line,
    what that fault says)."""
    return {
        "name": name,
        "files": files,
        "faults": {fault[:2] for fault in faults},
        "says": {fault[:2]: fault[2] if len(fault) > 2 else says for fault in faults},
    }


FLOOR_ABOVE = "a floor above it"
UP_RELATIVE = '#include "../app/MainForm.h"\n'

# Upward includes that both compilers take (g++ -E and clang -E include the header from each),
# though a reader of lines could miss them: the text, and the include's line.
HIDDEN = [
    ("a comment over lines between # and include", '# /*\n*/ include "app/MainForm.h"\n', 1),
    ("a comment over lines between %: and include", "%: /*\n*/ include <app/MainForm.h>\n", 1),
    ("a comment over lines between include and the name", '#include /*\n*/ "../app/MainForm.h"\n', 1),
    ("an apostrophe after a letter, in a skipped group", "#if 0\ndon't /* x\n#endif\n" + UP_RELATIVE + "// */\n", 4),
    ("an apostrophe after a letter, in a directive", "#define SAYS don't /* x\n" + UP_RELATIVE + "// */\n", 2),
    ("an apostrophe after a number, no digit after it", "#if 0\nx = 1'+ /* x\n#endif\n" + UP_RELATIVE + "// */\n", 4),
]

# Text that GCC and clang read differently, or one of them where it skips a group and where not
# (each checked with g++ -E and clang -E): the check refuses the text itself, and any include
# found on its own reading. The text, and its faults as (line, what the fault says).
READ_OTHERWISE = [
    (
        "a quote in an angled header's name, where clang skips it",
        "#if 0\n#include <a'c> /*\n#endif\n" + UP_RELATIVE + "// */\n",
        [(2, "header's name"), (4, FLOOR_ABOVE)],
    ),
    (
        "a comment's start in the header's name of __has_include",
        "#if __has_include(<x/*.h>)\n#endif\n" + UP_RELATIVE + "// */\n",
        [(1, "header's name")],
    ),
    (
        "a backslash in a quoted header's name, where clang skips it",
        '#if 0\n#include "a\\" /*\n#endif\n' + UP_RELATIVE + "// */\n",
        [(2, "header's name"), (4, FLOOR_ABOVE)],
    ),
    ("a comment from a #warning over lines", "#warning x /*\n" + UP_RELATIVE + "// */\n", [(1, "#warning")]),
    ("a raw string from a directive over lines", '#define TEXT R"(\n' + UP_RELATIVE + ')"\n', [(1, "raw string")]),
    ("a $ in a number", "#if 0\nx = 1$'b /*\n#endif\n" + UP_RELATIVE + "// */\n", [(2, "'$'"), (4, FLOOR_ABOVE)]),
    (
        "a letter beyond ASCII before an apostrophe",
        "#if 0\nné'b /*\n#endif\n" + UP_RELATIVE + "// */\n",
        [(2, "'é'"), (4, FLOOR_ABOVE)],
    ),
    (
        "quotes on quotes after a number",
        "#if 0\nx = 1'''b /*\n#endif\n" + UP_RELATIVE + "// */\n",
        [(2, "GCC reads the number"), (4, FLOOR_ABOVE)],
    ),
    (
        "a sign after p in a decimal number",
        "#if 0\nx = 1p-'b /*\n#endif\n" + UP_RELATIVE + "// */\n",
        [(2, "GCC reads the number"), (4, FLOOR_ABOVE)],
    ),
    (
        "a raw string's R right after a literal",
        '#if 0\n"a"R"(\n#endif\n' + UP_RELATIVE + '#if 0\n)"\n#endif\n',
        [(2, "raw string's R")],
    ),
    (
        "a backslash, whitespace with a null character and a line break",
        "// a note \\\0\n" + UP_RELATIVE,
        [(1, "null character"), (2, FLOOR_ABOVE)],
    ),
]

# Text where both compilers find no include (g++ -E and clang -E), though a reader of lines would.
NO_INCLUDE = [
    ("a comment over lines between include and a library's name", "#include /*\n*/ <vector>\n"),
    ("a # after code and a comment over lines", "int a; /*\n*/ " + UP_RELATIVE),
    ("a # after a raw string over lines", 'const char* s = R"(\n)" ' + UP_RELATIVE),
    (
        "a comment after a number with a quote after its point",
        "#define HALF 1.'5 /* one number\n" + UP_RELATIVE + "*/\n",
    ),
]


REFUSED = [
    case("quoted, from the root", {"graphics/Up.cpp": UP}, [("graphics/Up.cpp", 1)]),
    case("angled", {"graphics/Angled.cpp": "#include <app/MainForm.h>\n"}, [("graphics/Angled.cpp", 1)]),
    case(
        "relative to the including file",
        {"graphics/Relative.cpp": '#include "../app/MainForm.h"\n'},
        [("graphics/Relative.cpp", 1)],
    ),
    case(
        "relative, from a subfolder of a library",
        {"controls/styles/Deep.cpp": '#include <vector>\n#include "../../design/Tool.h"\n'},
        [("controls/styles/Deep.cpp", 2)],
    ),
    case(
        "through a macro",
        {"graphics/Macro.cpp": '#define MAIN_FORM "app/MainForm.h"\n#include MAIN_FORM\n'},
        [("graphics/Macro.cpp", 2)],
    ),
    case(
        "through a macro, in platform/",
        {"platform/rtl/Macro.cpp": "#include <ft2build.h>\n#include FT_FREETYPE_H\n"},
        [("platform/rtl/Macro.cpp", 2)],
    ),
    case(
        "header name on a continued line",
        {"graphics/Continued.cpp": '#define ONE \\\n    1\n#include \\\n    "app/MainForm.h"\n'},
        [("graphics/Continued.cpp", 3)],
    ),
    case(
        "directive name split over a continued line",
        {"graphics/ContinuedName.cpp": "#inc\\\nlude <app/MainForm.h>\n"},
        [("graphics/ContinuedName.cpp", 1)],
    ),
    case(
        "hash alone on a continued line",
        {"graphics/ContinuedHash.cpp": '#\\\ninclude "app/MainForm.h"\n'},
        [("graphics/ContinuedHash.cpp", 1)],
    ),
    case(
        "comments around the directive",
        {"graphics/Commented.cpp": '/* a */ # /* b */ include /* c */ "app/MainForm.h" // d\n'},
        [("graphics/Commented.cpp", 1)],
    ),
    case(
        "comment openers inside strings",
        {"graphics/Strings.cpp": 'const char* a = "/*";\n' + UP + 'const char* b = "*/";\n'},
        [("graphics/Strings.cpp", 2)],
    ),
    case(
        "a quote of a digit separator",
        {"graphics/Digits.cpp": "int n = 1'000; const char* s = \"'/*\";\n" + UP + "// */\n"},
        [("graphics/Digits.cpp", 2)],
    ),
    case("include_next", {"graphics/Next.cpp": "#include_next <app/MainForm.h>\n"}, [("graphics/Next.cpp", 1)]),
    case("digraph", {"graphics/Digraph.cpp": "%:include <app/MainForm.h>\n"}, [("graphics/Digraph.cpp", 1)]),
    case("CRLF lines", {"graphics/Crlf.cpp": '#include <vector>\r\n#include \\\r\n"app/MainForm.h"\r\n'},
         [("graphics/Crlf.cpp", 2)]),
    *[
        case(f"in a {suffix} file", {f"graphics/Kind{suffix}": "\n" + UP}, [(f"graphics/Kind{suffix}", 2)])
        for suffix in [".inc", ".hpp", ".c", ".cc", ".ipp", ".inl", ".tpp", ".hh", ".hxx"]
    ],
    case(
        "in a file of any name that product code includes",
        {"graphics/Palette.cpp": '#include "graphics/Palette.list"\n', "graphics/Palette.list": UP},
        [("graphics/Palette.list", 1)],
    ),
    case("a peer", {"scene3d/Peer.cpp": '#include "ui2d/Object.h"\n'}, [("scene3d/Peer.cpp", 1)]),
    case(
        "a peer in platform/",
        {"platform/gpu/Peer.cpp": '#include "platform/rtl/Text.h"\n'},
        [("platform/gpu/Peer.cpp", 1)],
    ),
    case(
        "upward in platform/",
        {"platform/rtl/Up.cpp": '#include "platform/ui/Window.h"\n'},
        [("platform/rtl/Up.cpp", 1)],
    ),
    case("a folder on no floor", {"widgets/Knob.cpp": "#include <vector>\n"}, [("widgets/Knob.cpp", None)]),
    case(
        "a folder of platform/ on no floor",
        {"platform/audio/Sound.h": '#include "platform/rtl/Text.h"\n'},
        [("platform/audio/Sound.h", None)],
    ),
    case("platform/ itself", {"platform/Common.h": "#pragma once\n"}, [("platform/Common.h", None)]),
    case(
        "a header of a folder on no floor",
        {"gadgets/Dial.h": "#pragma once\n", "graphics/Dial.cpp": '#include "gadgets/Dial.h"\n'},
        [("gadgets/Dial.h", None), ("graphics/Dial.cpp", 1)],
    ),
    case(
        "a header of a folder on no floor that is not there yet",
        {"graphics/Future.cpp": "#include <gizmos/Future.h>\n"},
        [("graphics/Future.cpp", 1)],
    ),
    case("test helpers", {"app/Helped.cpp": '#include "tests/support/Pixels.h"\n'}, [("app/Helped.cpp", 1)]),
    case("a file of the root", {"graphics/Config.cpp": '#include "config.h"\n'}, [("graphics/Config.cpp", 1)]),
    case(
        "outside the source tree",
        {"platform/ui/Outside.cpp": '#include "../../../outside.h"\n'},
        [("platform/ui/Outside.cpp", 1)],
    ),
    case(
        "an absolute path",
        {"platform/ui/Absolute.cpp": '#include "/usr/include/zlib.h"\n'},
        [("platform/ui/Absolute.cpp", 1)],
    ),
    case(
        "a byte-order mark before the first include",
        {"graphics/Bom.cpp": "\ufeff" + UP},
        [("graphics/Bom.cpp", 1)],
    ),
    *[
        case(
            f"{name} {where}",
            {f"graphics/Space{number}{index}.cpp": f"#include <vector>\n{written}include <app/MainForm.h>\n"},
            [(f"graphics/Space{number}{index}.cpp", 2)],
        )
        for number, (name, space) in enumerate(DIRECTIVE_SPACES)
        for index, (where, written) in enumerate([("before #", space + "#"), ("after #", "#" + space)])
    ],
    case(
        "a header that is a link upward",
        {"graphics/MainFormLink.h": Link("../app/MainForm.h"), "graphics/UsesLink.cpp": '#include "MainFormLink.h"\n'},
        [("graphics/MainFormLink.h", None), ("graphics/UsesLink.cpp", 1)],
        says="app/MainForm.h",
    ),
    case(
        "a folder that is a link upward",
        {
            "graphics/appdir": Link("../app"),
            "graphics/UsesFolderLink.cpp": '#include "appdir/MainForm.h"\n',
            "scene3d/UsesFolderLink.cpp": "#include <graphics/appdir/MainForm.h>\n",
        },
        [("graphics/appdir", None), ("graphics/UsesFolderLink.cpp", 1), ("scene3d/UsesFolderLink.cpp", 1)],
    ),
    case(
        "a link within its own folder",
        {"graphics/Alias.h": Link("Color.h"), "graphics/UsesAlias.cpp": '#include "Alias.h"\n'},
        [("graphics/Alias.h", None)],
        says="symbolic link",
    ),
    case(
        "a link out of the tree",
        {"platform/ui/Outside.h": Link(str(SCRIPT)), "platform/ui/UsesOutside.cpp": '#include "Outside.h"\n'},
        [("platform/ui/Outside.h", None), ("platform/ui/UsesOutside.cpp", 1)],
    ),
    *[
        case(
            f"quoted {header} in platform/, no file of the tree",
            {f"platform/ui/Quoted{number}.cpp": f'#include <gtk/gtk.h>\n#include "{header}"\n'},
            [(f"platform/ui/Quoted{number}.cpp", 2)],
            says="no file of this tree",
        )
        for number, header in enumerate(["TwzBitmap.h", "styles/Flat.h", "gtk/gtk.h", "webp/decode.h"])
    ],
    *[
        case(f"library header {header}", {f"graphics/Library{number}.cpp": f"#include {header}\n"},
             [(f"graphics/Library{number}.cpp", 1)], says=says)
        for number, (header, says) in enumerate(
            [(header, "is a header of") for header in LIBRARY_HEADERS]
            + [(header, "neither a file of this tree") for header in OTHER_HEADERS]
        )
    ],
    *[
        case(f"hidden: {name}", {f"graphics/Hidden{number}.cpp": text}, [(f"graphics/Hidden{number}.cpp", line)],
             says=FLOOR_ABOVE)
        for number, (name, text, line) in enumerate(HIDDEN)
    ],
    *[
        case(
            f"read otherwise: {name}",
            {f"graphics/Otherwise{number}.cpp": text},
            [(f"graphics/Otherwise{number}.cpp", line, says) for line, says in faults],
        )
        for number, (name, text, faults) in enumerate(READ_OTHERWISE)
    ],
]

ALLOWED = [
    case("its own folder, from the root", {"graphics/Own.cpp": '#include "graphics/Color.h"\n'}),
    case("its own folder, by name", {"graphics/OwnName.cpp": '#include "Color.h"\n'}),
    case("a lower floor, angled", {"scene3d/Lower.cpp": "#include <graphics/Color.h>\n"}),
    case("a lower floor, relative", {"scene3d/LowerRelative.cpp": '#include "../graphics/Color.h"\n'}),
    case(
        "a subfolder of its own library",
        {
            "controls/styles/Own.cpp": '#include "controls/Button.h"\n#include "Flat.h"\n#include "../Button.h"\n',
            "controls/UsesStyle.cpp": '#include "controls/styles/Flat.h"\n#include "styles/Flat.h"\n',
        },
    ),
    case("platform's second floor on its first", {"platform/ui/OnRtl.cpp": '#include "platform/rtl/Text.h"\n'}),
    case(
        "the application on every floor",
        {
            "app/All.cpp": '#include "design/Tool.h"\n#include <graphics/Color.h>\n'
            '#include "platform/ui/Window.h"\n#include "controls/styles/Flat.h"\n#include "MainForm.h"\n'
        },
    ),
    case(
        "the C++ and C libraries and the system",
        {
            "graphics/Std.cpp": "#include <vector>\n#include <cstdint>\n#include <shared_mutex>\n"
            "#include <stddef.h>\n#include <unistd.h>\n#include <sys/stat.h>\n#include <sched.h>\n"
            "#include <immintrin.h>\n#include <cxxabi.h>\n#include \"string.h\"\n"
        },
    ),
    case(
        "libraries' headers in platform/",
        {
            "platform/raster/Library.cpp": "#include <cairo.h>\n#include <png.h>\n#include <ft2build.h>\n"
            "#include <freetype/freetype.h>\n#include <pango/pangocairo.h>\n",
            "platform/ui/Library.cpp": "#include <gtk/gtk.h>\n#include <gdk/gdkx.h>\n",
            "platform/gpu/Library.cpp": "#include <EGL/egl.h>\n#include <GLES2/gl2.h>\n",
            "platform/physics/module/Library.cpp": "#include <btBulletDynamicsCommon.h>\n"
            "#include <LinearMath/btVector3.h>\n",
        },
    ),
    case(
        "libraries nobody listed, angled, and the C library's, quoted, in platform/",
        {"platform/raster/Other.cpp": '#include <lzma.h>\n#include <webp/decode.h>\n#include "string.h"\n'},
    ),
    case(
        "a byte-order mark and form feeds before includes within the rules",
        {"graphics/Spaced.cpp": "\ufeff#include <vector>\n\f#\vinclude \f<graphics/Color.h>\n"},
    ),
    case(
        "includes inside comments",
        {"graphics/Comments.cpp": "// " + UP + "/* " + UP + "#include <gtk/gtk.h> */\n// a comment \\\n" + UP},
    ),
    case(
        "includes inside raw strings",
        {"graphics/Shader.cpp": 'const char* s = R"glsl(\n' + UP + '#include FROM_A_MACRO\n)glsl";\n'},
    ),
    case("a file of no source kind", {"graphics/Notes.txt": UP, "app/images/Strip.png": UP}),
    *[
        case(f"no include: {name}", {f"graphics/NoInclude{number}.cpp": text})
        for number, (name, text) in enumerate(NO_INCLUDE)
    ],
]


def write_tree(root, cases):
    for path in TARGETS:
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text("#pragma once\n")
    for each in cases:
        for path, text in each["files"].items():
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            if isinstance(text, Link):
                os.symlink(text, root / path)
            else:
                (root / path).write_bytes(text.encode())
    subprocess.run(["git", "init", "-q"], cwd=root, check=True)
    subprocess.run(["git", "add", "-A"], cwd=root, check=True)


def run_check(root):
    """The check run from the tree's root: its exit code, and each fault as (file, line, text)."""
    result = subprocess.run(
        [sys.executable, str(SCRIPT)], cwd=root, capture_output=True, text=True, env={**os.environ, "LC_ALL": "C"}
    )
    faults = set()
    for line in result.stdout.splitlines():
        match = re.match(r"^([^:]+):(?:(\d+):)? ", line)
        if not match:
            raise AssertionError(f"not a fault line: {line!r}")
        faults.add((match.group(1), int(match.group(2)) if match.group(2) else None, line))
    return result.returncode, faults, result.stdout + result.stderr


class CheckLayersTest(unittest.TestCase):
    def test_each_upward_or_foreign_include_is_refused_and_nothing_else(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            write_tree(root, REFUSED + ALLOWED)
            code, faults, output = run_check(root)
            self.assertEqual(code, 1, output)
            for each in REFUSED + ALLOWED:
                with self.subTest(each["name"]):
                    found = {fault[:2] for fault in faults if fault[0] in each["files"]}
                    self.assertEqual(found, each["faults"], output)
                    for fault in faults:
                        if fault[0] in each["files"]:
                            self.assertIn(each["says"].get(fault[:2], ""), fault[2])
            self.assertEqual({fault for fault in faults if fault[0] in TARGETS}, set(), output)

    def test_a_tree_within_the_rules_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            write_tree(root, ALLOWED)
            code, faults, output = run_check(root)
            self.assertEqual((code, faults), (0, set()), output)

    def test_a_fault_names_the_file_it_reaches_and_its_folder(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            write_tree(root, [case("", {"graphics/Up.cpp": '#include "../app/MainForm.h"\n'})])
            _, _, output = run_check(root)
            self.assertIn("app/MainForm.h", output)
            self.assertIn("graphics/", output)


if __name__ == "__main__":
    unittest.main()
