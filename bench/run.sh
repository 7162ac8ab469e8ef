#!/usr/bin/env bash
# Runs the benchmarks against a virtual segment on veth (needs root): builds, brings the segment
# up, runs each benchmark and takes the segment down again.
#   sudo bench/run.sh
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$REPO"
scripts/setup.sh
scripts/build.sh build >/dev/null
trap 'scripts/vsegment.sh down >/dev/null 2>&1 || true' EXIT
scripts/vsegment.sh up sim/segments/three.seg >/dev/null
echo "== port round trip"
build/bench/port_roundtrip orvx0 orvx0s
