#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (unit, integration
# and end-to-end tests over veth, which need root), the Python package's tests, an installation
# into a fresh prefix (a build of its own, build-prefix) with the Debian package, a short soak
# of the library under injected faults, then
# AddressSanitizer+UBSan over the unit and integration tests and ThreadSanitizer over the
# threaded ones, and last every fuzz target for 20 s (scripts/fuzz.sh runs them longer). Under
# CI=true the end-to-end tests fail instead of skipping when root is missing.
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$REPO"

"$REPO/scripts/setup.sh"
jobs="$(nproc)"

echo "== build"
scripts/build.sh build
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Python package (installed with pip, on the virtual segment)"
python/run_tests.sh build

echo "== installation into a fresh prefix, used as nobody with capabilities; Debian package"
tests/install/fresh_prefix_test.sh build-prefix build
echo "== soak smoke run (40 s; bench/soak.sh 3600 soaks for an hour)"
if [[ $EUID -eq 0 ]]; then
  bench/soak.sh 40
elif [[ "${CI:-}" == true ]]; then
  echo "the soak needs root" >&2
  exit 1
fi

# A sanitizer build of only the tests with the given labels (a test's target has the test's name),
# lightly optimised: sanitize_build DIR SANITIZER LABELS
sanitize_build() {
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DORVX_SANITIZE="$2" -DORVX_BUILD_APPS=OFF -DORVX_BUILD_BENCH=OFF >/dev/null
  mapfile -t targets < <(ctest --test-dir "$1" -N -L "$3" | sed -n 's/^ *Test *#[0-9]*: //p')
  cmake --build "$1" -j "$jobs" --target "${targets[@]}"
}

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
sanitize_build build-asan address "unit|integration"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L "unit|integration"

echo "== ThreadSanitizer"
sanitize_build build-tsan thread threads
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

echo "== fuzz targets, 20 s each"
scripts/fuzz.sh --seconds 20

echo "== all tests passed"
