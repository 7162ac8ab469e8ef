"""Finding the library: $ORVX_LIBRARY alone when set, else the system's library path; and the
package as pip installs it, typed."""

from __future__ import annotations

import os
import subprocess
import sys
from importlib import resources
from pathlib import Path
from typing import Dict

import orvx

from conftest import required

REPO = Path(__file__).resolve().parents[2]


def run_python(code: str, environment: Dict[str, str]) -> subprocess.CompletedProcess[str]:
    """Runs `code` in a fresh interpreter (the library is loaded once per process)."""
    return subprocess.run(
        [sys.executable, "-c", code], env=environment, capture_output=True, text=True, timeout=60
    )


def environment_without_library() -> Dict[str, str]:
    return {k: v for k, v in os.environ.items() if k not in ("ORVX_LIBRARY", "LD_LIBRARY_PATH")}


def test_package_and_library_carry_the_projects_version() -> None:
    expected = required("ORVX_EXPECTED_VERSION")
    assert (orvx.__version__, str(orvx.library_version())) == (expected, expected)


def test_orvx_library_names_the_one_file_tried() -> None:
    environment = environment_without_library()
    environment["ORVX_LIBRARY"] = "/nonexistent/libOrvxlib.so"
    result = run_python(
        "import orvx\n"
        "try:\n"
        "    orvx.adapters()\n"
        "except orvx.LibraryNotFoundError as e:\n"
        "    print(e)\n",
        environment,
    )
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == "cannot load libOrvxlib.so (set ORVX_LIBRARY to its path):"
    assert len(lines) == 2 and lines[1].startswith("  /nonexistent/libOrvxlib.so: "), lines


def test_without_orvx_library_the_system_path_finds_it() -> None:
    built = Path(required("ORVX_LIBRARY"))
    environment = environment_without_library()
    environment["LD_LIBRARY_PATH"] = str(built.parent)
    result = run_python("import orvx; print(orvx.library_version())", environment)
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == required("ORVX_EXPECTED_VERSION")


def test_the_installed_package_is_tested_and_typed() -> None:
    # The runner installs the package with pip; these tests must not pick up the source tree.
    package = Path(orvx.__file__).resolve().parent
    assert REPO / "python" not in package.parents, package
    assert resources.files("orvx").joinpath("py.typed").is_file()
