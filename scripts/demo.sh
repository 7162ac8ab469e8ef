#!/usr/bin/env bash
# The main job on a virtual segment: installs what is missing, builds, brings up orvx-sim on a
# veth pair and runs the master against it through libpcap. Needs root.
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$REPO"

"$REPO/scripts/setup.sh"
echo "== building"
scripts/build.sh build >/dev/null
trap 'scripts/vsegment.sh down >/dev/null 2>&1 || true' EXIT

echo "== bringing up a virtual segment (sim/segments/three.seg) on veth orvx0"
scripts/vsegment.sh up sim/segments/three.seg

echo "== probing the segment through libpcap"
build/apps/cli/orvx-probe orvx0
