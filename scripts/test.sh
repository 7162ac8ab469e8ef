#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (unit, integration
# and end-to-end tests over veth, which need root), then AddressSanitizer+UBSan over the unit
# and integration tests and ThreadSanitizer over the threaded ones. Under CI=true the
# end-to-end tests fail instead of skipping when root is missing.
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$REPO"

"$REPO/scripts/setup.sh"
jobs="$(nproc)"

echo "== build"
scripts/build.sh build
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DORVX_SANITIZE=address -DORVX_BUILD_APPS=OFF -DORVX_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L "unit|integration"

echo "== ThreadSanitizer"
# Only the threaded tests run under ThreadSanitizer, so only they are built (a test's target has
# the test's name).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVX_SANITIZE=thread \
  -DORVX_BUILD_APPS=OFF -DORVX_BUILD_BENCH=OFF >/dev/null
mapfile -t threaded < <(ctest --test-dir build-tsan -N -L threads | sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build build-tsan -j "$jobs" --target "${threaded[@]}"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

echo "== all tests passed"
