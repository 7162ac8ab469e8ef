#!/usr/bin/env bash
# Installs the project into a fresh temporary prefix with ORVX_SETCAP=ON, builds two small C
# programs against what was installed (one through pkg-config, one through find_package(Orvx)),
# and runs them and the installed orvx against orvx-sim on a private veth pair as the user nobody,
# with nothing but the programs' file capabilities. Then builds the Debian package of that tree.
# Needs root; without it the test is skipped, except under CI=true.
# With a second build directory of the desktop programs, installs that too, into a prefix of its
# own, and checks the program folder of PelmoUtility.
#   tests/install/fresh_prefix_test.sh [BUILD_DIR [GUI_BUILD_DIR]]     (default: build-prefix)
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath -m "${1:-$REPO/build-prefix}")"
# shellcheck source=tests/install/install_support.sh
source "$REPO/tests/install/install_support.sh"
require_root

# A place where nobody can reach the files and file capabilities can be set.
work=""
for base in /tmp /var/tmp "$REPO/build"; do
  mkdir -p "$base"
  candidate="$(mktemp -d "$base/orvx-prefix.XXXXXX")"
  chmod 755 "$candidate"
  if holds_capabilities "$candidate"; then
    work="$candidate"
    break
  fi
  rm -rf "$candidate"
done
[[ -n "$work" ]] || fail "no directory here keeps file capabilities"
trap 'cleanup; rm -rf "$work"' EXIT
prefix="$work/prefix"

step "configure, build and install into $prefix"
# Without debug information, which takes much of a build's time and nothing here reads.
cmake -S "$REPO" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DORVX_SETCAP=ON -DORVX_BUILD_TESTS=OFF \
  -DORVX_BUILD_BENCH=OFF -DORVX_BUILD_GUI=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
cmake --install "$build" >"$work/install.log"

step "installed files"
check_installed_library "$prefix" lib
for program in orvx orvx-sim orvx-probe; do
  [[ -x "$prefix/bin/$program" ]] || fail "bin/$program not installed"
  getcap "$prefix/bin/$program" | grep -q "cap_net_admin,cap_net_raw=ep" ||
    fail "bin/$program has no capabilities: $(getcap "$prefix/bin/$program")"
done

man="$prefix/share/man/man1/orvx.1"
[[ -f "$man" ]] || fail "share/man/man1/orvx.1 not installed"
for command in scan states sdos "reg read" diag graph capture; do
  grep -q "^\.B orvx $command" "$man" || fail "orvx.1 does not describe orvx $command"
done

step "a C program through pkg-config, one through find_package(Orvx)"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
libdir="$(pkg-config --variable=libdir orvx)"
[[ "$libdir" == "$prefix/lib" ]] || fail "orvx.pc names libdir $libdir"
# shellcheck disable=SC2046
cc -Wall -Wextra -Werror -o "$work/count-pkgconfig" "$REPO/tests/install/segment_count.c" \
  $(pkg-config --cflags --libs orvx) -Wl,-rpath,"$libdir"
cmake -S "$REPO/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
cp "$work/consumer/segment_count" "$work/count-cmake"
for program in count-pkgconfig count-cmake; do
  readelf -d "$work/$program" | grep -q "NEEDED.*\[libOrvxlib.so.1\]" ||
    fail "$program does not load the library by its soname"
done
cp "$work/count-pkgconfig" "$work/count-without-capabilities"
setcap cap_net_raw,cap_net_admin+ep "$work/count-pkgconfig"
setcap cap_net_raw,cap_net_admin+ep "$work/count-cmake"
chmod -R a+rX "$work"

step "as nobody on a virtual segment"
start_segment "$prefix/bin/orvx-sim" "$work" $'slave QM-7112-32 alias=2\nslave QM-7101 alias=4\n'
for program in count-pkgconfig count-cmake; do
  output="$(as_nobody "$work/$program" "$SEGMENT_ADAPTER" 2)" ||
    fail "$program as nobody: $output"
  [[ "$output" == $'0 QM-7112-32\n1 QM-7101' ]] || fail "$program listed: $output"
done
# Without the capabilities the same program may not open the adapter: they are what made it work.
if output="$(as_nobody "$work/count-without-capabilities" "$SEGMENT_ADAPTER" 2 2>&1)"; then
  fail "the program opened the adapter as nobody without capabilities"
fi
grep -qx "ORVX_Init failed: 5 (AdapterOpenFailed)" <<<"$output" || fail "without capabilities: $output"
output="$(as_nobody "$prefix/bin/orvx" scan --adapter "$SEGMENT_ADAPTER" 2>&1)" ||
  fail "installed orvx scan as nobody: $output"
grep -q "QM-7112-32" <<<"$output" && grep -q "QM-7101" <<<"$output" ||
  fail "installed orvx scan listed: $output"
stop_segment

step "Debian package"
check_debian_package "$build" "$work/package" "$prefix" orvx orvx-sim orvx-probe

if [[ -n "${2:-}" ]]; then
  step "the desktop programs' folder"
  cmake --install "$(realpath "$2")" --prefix "$work/gui" >"$work/install-gui.log"
  check_program_folder "$work/gui"
fi

echo "fresh prefix: all checks passed"
