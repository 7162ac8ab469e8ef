# Shared steps of the installation tests (sourced): messages, root, a virtual segment on a private
# veth pair, running as nobody, and the checks of an installed tree and of the Debian package.

step() { echo "== install: $*"; }
fail() {
  echo "install test FAILED: $*" >&2
  exit 1
}

require_root() {
  [[ $(id -u) -eq 0 ]] && return 0
  [[ "${CI:-}" == true ]] && fail "needs root (veth, setcap, running as nobody) under CI=true"
  echo "install test skipped: needs root (veth, setcap, running as nobody)"
  exit 0
}

# Whether a file in DIR keeps file capabilities (tmpfs without xattrs, some overlays do not).
holds_capabilities() {
  local probe="$1/capability-probe"
  cp /bin/true "$probe" && setcap cap_net_raw+ep "$probe" 2>/dev/null &&
    getcap "$probe" | grep -q cap_net_raw
  local kept=$?
  rm -f "$probe"
  return $kept
}

# Runs a command as nobody with a clean environment (no LD_LIBRARY_PATH, no ORVX_LIBRARY) in a
# directory nobody may read.
as_nobody() {
  (cd "$SEGMENT_DIR" && setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env -- "$@")
}

SEGMENT_PID=""
SEGMENT_ADAPTER=""
SEGMENT_FAR=""
SEGMENT_DIR=""

# start_segment ORVX_SIM DIR TEXT: orvx-sim on a fresh veth pair answers as the slaves of TEXT;
# SEGMENT_ADAPTER is the master's side. Waits for the daemon's ready line.
start_segment() {
  local sim="$1" text="$3"
  SEGMENT_DIR="$2"
  SEGMENT_ADAPTER="oi$$m"
  SEGMENT_FAR="oi$$s"
  ip link del "$SEGMENT_ADAPTER" 2>/dev/null || true
  ip link add "$SEGMENT_ADAPTER" type veth peer name "$SEGMENT_FAR"
  local device
  for device in "$SEGMENT_ADAPTER" "$SEGMENT_FAR"; do
    sysctl -qw "net.ipv6.conf.$device.disable_ipv6=1" || true
    ip link set "$device" up
  done
  printf '%s' "$text" >"$SEGMENT_DIR/segment.seg"
  "$sim" --config "$SEGMENT_DIR/segment.seg" --primary "$SEGMENT_FAR" \
    --control "$SEGMENT_DIR/control.sock" >"$SEGMENT_DIR/sim.log" 2>&1 &
  SEGMENT_PID=$!
  local tries
  for ((tries = 0; tries < 500; ++tries)); do
    grep -qx "orvx-sim ready" "$SEGMENT_DIR/sim.log" && return 0
    kill -0 "$SEGMENT_PID" 2>/dev/null || break
    sleep 0.02
  done
  fail "orvx-sim did not become ready: $(cat "$SEGMENT_DIR/sim.log")"
}

stop_segment() {
  if [[ -n "$SEGMENT_PID" ]]; then
    kill "$SEGMENT_PID" 2>/dev/null || true
    wait "$SEGMENT_PID" 2>/dev/null || true
    SEGMENT_PID=""
  fi
  if [[ -n "$SEGMENT_FAR" ]]; then
    ip link del "$SEGMENT_FAR" 2>/dev/null || true
    SEGMENT_FAR=""
  fi
}

cleanup() { stop_segment; }

# check_installed_library PREFIX LIBDIR: the library by its soname with the link the programs
# load, the header, and the pkg-config and CMake files naming PREFIX.
check_installed_library() {
  local prefix="$1" lib="$1/$2"
  readelf -d "$lib/libOrvxlib.so.1" | grep -q "SONAME.*\[libOrvxlib.so.1\]" ||
    fail "$lib/libOrvxlib.so.1 missing or without its soname"
  [[ -L "$lib/libOrvxlib.so" && "$(realpath "$lib/libOrvxlib.so")" == "$(realpath "$lib/libOrvxlib.so.1")" ]] ||
    fail "$lib/libOrvxlib.so is not the link to the library"
  local header
  for header in Orvxlib.h OrvxlibService.h; do
    cmp -s "$prefix/include/$header" "$REPO/lib/api/include/$header" || fail "$header not installed"
  done
  grep -qx "prefix=$prefix" "$lib/pkgconfig/orvx.pc" || fail "orvx.pc does not name $prefix"
  local file
  for file in OrvxConfig.cmake OrvxConfigVersion.cmake OrvxTargets.cmake; do
    [[ -f "$lib/cmake/Orvx/$file" ]] || fail "$lib/cmake/Orvx/$file not installed"
  done
}

# check_program_folder PREFIX: a program with a folder of its own (PelmoUtility) is linked from
# bin, and its DEVDATA beside it is the shared description files.
check_program_folder() {
  local prefix="$1"
  local program
  program="$(realpath "$prefix/bin/PelmoUtility")"
  [[ "$program" == "$prefix/libexec/orvx/PelmoUtility" && -x "$program" ]] ||
    fail "bin/PelmoUtility leads to $program"
  [[ "$(realpath "$prefix/libexec/orvx/DEVDATA")" == "$prefix/share/orvx/DEVDATA" ]] ||
    fail "DEVDATA beside the program is not share/orvx/DEVDATA"
  diff -r "$prefix/share/orvx/DEVDATA" "$REPO/apps/utility/DEVDATA" >/dev/null ||
    fail "share/orvx/DEVDATA differs from the description files"
}

# check_debian_package BUILD OUT PREFIX PROGRAM...: cpack builds the package of BUILD (configured
# for PREFIX, with ORVX_SETCAP=ON, and installed there); it holds the library, its development
# files and the programs, depends on what they link and gives the programs their capabilities
# when installed.
check_debian_package() {
  local build="$1" out="$2" prefix="$3"
  shift 3
  (cd "$build" && cpack -G DEB -B "$out" >"$out.log" 2>&1) || fail "cpack: $(cat "$out.log")"
  local deb
  deb="$(echo "$out"/orvx_*.deb)"
  [[ -f "$deb" ]] || fail "no package in $out"
  [[ "$(dpkg-deb -f "$deb" Package)" == orvx ]] || fail "package name"
  local depends
  depends="$(dpkg-deb -f "$deb" Depends)"
  [[ "$depends" == *libpcap0.8* && "$depends" == *libcap2-bin* ]] || fail "Depends: $depends"
  local contents file
  contents="$(dpkg-deb -c "$deb")"
  for file in lib/libOrvxlib.so.1 lib/libOrvxlib.so include/Orvxlib.h include/OrvxlibService.h \
    share/man/man1/orvx.1 lib/pkgconfig/orvx.pc \
    lib/cmake/Orvx/OrvxConfig.cmake "${@/#/bin/}"; do
    grep -q " \.$prefix/$file\( \|$\)" <<<"$contents" || fail "the package lacks $file"
  done
  dpkg-deb -e "$deb" "$out/control"
  grep -q "^libOrvxlib 1 orvx" "$out/control/shlibs" || fail "no shlibs entry for the library"
  grep -q "ldconfig" "$out/control/triggers" || fail "no ldconfig trigger"
  sh -n "$out/control/postinst" || fail "postinst is not a valid shell script"
  # The package's postinst gives the installed programs (the same paths) their capabilities back.
  local program
  for program in "$@"; do setcap -r "$prefix/bin/$program"; done
  "$out/control/postinst" configure || fail "postinst configure failed"
  for program in "$@"; do
    getcap "$prefix/bin/$program" | grep -q "cap_net_admin,cap_net_raw=ep" ||
      fail "postinst did not give $program its capabilities"
  done
}
