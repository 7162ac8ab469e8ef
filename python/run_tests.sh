#!/usr/bin/env bash
# Installs the package with pip into a fresh virtual environment (no network: the setuptools
# Debian ships builds it) and runs its tests there against a build's library and orvx-sim, then
# checks its types with mypy --strict. The tests on the virtual segment need root.
#   python/run_tests.sh [BUILD_DIR [pytest arguments...]]     (default: build)
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${1:-$REPO/build}")"
shift || true
venv="$build/python-venv"

rm -rf "$venv"
# Debian's pytest and mypy come from the system's site packages.
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install --quiet --no-index "$REPO/python"

export ORVX_LIBRARY="$build/lib/api/libOrvxlib.so"
export ORVX_SIM="$build/sim/orvx-sim"
export ORVX_TOOL="$build/apps/cli/orvx"
export ORVX_HEADER="$REPO/lib/api/include/Orvxlib.h"
ORVX_EXPECTED_VERSION="$(sed -n 's/^project(Orvx VERSION \([0-9.]*\).*/\1/p' "$REPO/CMakeLists.txt")"
export ORVX_EXPECTED_VERSION
# From the build directory, so that the source tree's package is not the one imported.
cd "$build"
"$venv/bin/python" -m pytest -q -p no:cacheprovider "$REPO/python/tests" "$@"
"$venv/bin/python" -m mypy --strict --cache-dir "$build/.mypy_cache" -p orvx
