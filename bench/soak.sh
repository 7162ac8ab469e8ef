#!/usr/bin/env bash
# Endurance soak (needs root): the library in OP at 1 ms against orvx-sim on a ring with
# redundancy (bench/soak.seg), three threads calling the API, faults injected one after the
# other; see bench/soak.cpp for what it reports.
#   sudo bench/soak.sh            three minutes
#   sudo bench/soak.sh 3600       an hour
#   sudo bench/soak.sh 40         a smoke run
# The segment uses the fixed interfaces of scripts/vsegment.sh; the run holds
# /tmp/orvx-vsegment.lock so that it never shares them.
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$REPO"
seconds="${1:-180}"
BUILD="${BUILD_DIR:-build}"
if [[ ! -x "$BUILD/bench/soak" || ! -x "$BUILD/sim/orvx-sim" ]]; then
  scripts/build.sh "$BUILD" >/dev/null
fi
exec 9>/tmp/orvx-vsegment.lock
flock 9
trap 'ORVX_SIM="$BUILD/sim/orvx-sim" scripts/vsegment.sh down >/dev/null 2>&1 || true' EXIT
ORVX_SIM="$BUILD/sim/orvx-sim" scripts/vsegment.sh up bench/soak.seg >/dev/null
"$BUILD/bench/soak" orvx0 orvx1 orvx0s /run/orvx-sim.sock "$seconds"
