"""Builds the orvx package.

The package takes the project's version from the top CMakeLists.txt. Its status table is made at build time from ORVX_STATUS_CODES in the library's header,
the one list of status codes, so that Python names every code exactly as C and the orvx tool do.
The header is taken from $ORVX_HEADER, else from this source tree, else from an installed copy.

No pyproject.toml on purpose: pip then builds with the setuptools already installed (Debian's
python3-setuptools) instead of fetching one into an isolated build environment, so that
`pip install ./python` works without a network.
"""

import os
import re
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent
GENERATED = Path("orvx") / "_status_codes.py"
HEADER_CANDIDATES = (
    HERE.parent / "lib" / "api" / "include" / "Orvxlib.h",
    Path("/usr/include/Orvxlib.h"),
    Path("/usr/local/include/Orvxlib.h"),
)
PROJECT_VERSION = re.compile(r"^project\(Orvx VERSION ([0-9.]+)", re.MULTILINE)
MACRO = "#define ORVX_STATUS_CODES(X)"
ROW = re.compile(r'X\(\s*(\w+)\s*,\s*(-?(?:0[xX][0-9A-Fa-f]+|\d+))\s*,\s*"((?:[^"\\]|\\.)*)"\s*\)')


def project_version():
    """The project's version; in a source distribution, the one it was made with."""
    cmake = HERE.parent / "CMakeLists.txt"
    if cmake.is_file():
        found = PROJECT_VERSION.search(cmake.read_text(encoding="utf-8"))
        if found:
            return found.group(1)
    info = HERE / "PKG-INFO"
    if info.is_file():
        for line in info.read_text(encoding="utf-8").splitlines():
            if line.startswith("Version: "):
                return line.split(" ", 1)[1]
    raise SystemExit("orvx: the project's version is in neither ../CMakeLists.txt nor PKG-INFO")


def find_header():
    given = os.environ.get("ORVX_HEADER")
    if given:
        return Path(given)
    return next((path for path in HEADER_CANDIDATES if path.is_file()), None)


def status_rows(header_text):
    """The (name, code, meaning) rows of the macro: its lines up to the first not continued."""
    start = header_text.find(MACRO)
    if start < 0:
        raise SystemExit(f"orvx: no '{MACRO}' in the header")
    lines = []
    for line in header_text[start:].splitlines():
        lines.append(line)
        if not line.rstrip().endswith("\\"):
            break
    rows = [(name, int(code, 0), meaning) for name, code, meaning in ROW.findall("\n".join(lines))]
    if not rows:
        raise SystemExit("orvx: ORVX_STATUS_CODES in the header has no rows")
    return rows


def status_module(rows):
    members = "".join(f"    {name} = {code}\n" for name, code, _ in rows)
    meanings = "".join(f"    {code}: {meaning!r},\n" for _, code, meaning in rows)
    return (
        "# Made from ORVX_STATUS_CODES in Orvxlib.h when the package was built; do not edit.\n"
        "import enum\n"
        "from typing import Dict\n\n\n"
        "class Status(enum.IntEnum):\n"
        '    """The library\'s status codes by name (motion codes are negative)."""\n\n'
        f"{members}\n\n"
        "MEANINGS: Dict[int, str] = {\n"
        f"{meanings}"
        "}\n"
    )


def write_status_module(package_root):
    """Writes the status module below package_root from the header; without a header, keeps a
    module made earlier (a source distribution carries one)."""
    target = Path(package_root) / GENERATED
    header = find_header()
    if header is None:
        if (HERE / GENERATED).is_file():
            return
        raise SystemExit(
            "orvx: Orvxlib.h not found; set ORVX_HEADER to the library's header "
            f"(looked at {', '.join(str(p) for p in HEADER_CANDIDATES)})"
        )
    text = status_module(status_rows(header.read_text(encoding="utf-8")))
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_text(text, encoding="utf-8")


class BuildWithStatus(build_py):
    def run(self):
        super().run()
        write_status_module(self.build_lib)


class SdistWithStatus(sdist):
    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        write_status_module(base_dir)


setup(
    version=project_version(),
    cmdclass={"build_py": BuildWithStatus, "sdist": SdistWithStatus},
)
