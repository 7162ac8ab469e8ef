#!/usr/bin/env bash
# Runs the benchmarks (needs root for the veth parts): builds, brings virtual segments up on
# veth, runs each benchmark and takes the segment down again. Every figure is printed as a ratio
# to a floor measured in the same run: round trips against the better of a blocking and a
# spinning bare AF_PACKET ping-pong of the same frames, the cycle's period error against a bare
# clock_nanosleep loop at the same priority and period.
#   sudo bench/run.sh
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$REPO"
scripts/setup.sh
scripts/build.sh build >/dev/null
trap 'scripts/vsegment.sh down >/dev/null 2>&1 || true' EXIT
work="$(mktemp -d)"

# A segment file of N mailbox slaves with distinct identities.
segment_of() {
  local n="$1" file="$work/segment-$1.seg"
  for ((i = 0; i < n; i++)); do echo "slave coe product=$((0x100 + i)) name=s$i"; done >"$file"
  echo "$file"
}

echo "== port round trip (veth)"
scripts/vsegment.sh up sim/segments/three.seg >/dev/null
build/bench/port_roundtrip orvx0 orvx0s
scripts/vsegment.sh down >/dev/null

echo "== process-data cycle (veth): images of 8 bytes, 1 KiB and 8 KiB"
echo "slave plain in=32 out=32" >"$work/pd-8.seg"
echo "slave plain in=4096 out=4096" >"$work/pd-1k.seg"
echo "slave plain in=4096 out=4096 count=8" >"$work/pd-8k.seg"
for image in 8 1k 8k; do
  scripts/vsegment.sh up "$work/pd-$image.seg" >/dev/null
  build/bench/process_data_roundtrip orvx0 orvx0s
  scripts/vsegment.sh down >/dev/null
done

echo "== virtual segment model: CPU per frame (in-process)"
build/bench/segment_rate sim/segments/modules.seg 5
for ((i = 0; i < 100; i++)); do echo "slave plain product=$((0x300 + i))"; done >"$work/plain-100.seg"
build/bench/segment_rate "$work/plain-100.seg" 5

echo "== scan time"
build/bench/scan_time
for n in 1 10 100; do
  scripts/vsegment.sh up "$(segment_of "$n")" >/dev/null
  build/bench/scan_time orvx0
  scripts/vsegment.sh down >/dev/null
done
echo "== SDO transfers (veth)"
echo "slave coe mbx=512" >"$work/coe.seg"
scripts/vsegment.sh up "$work/coe.seg" >/dev/null
build/bench/sdo_speed orvx0
echo "== EEPROM image of 2048 bytes and firmware download (veth, the same mailbox device)"
build/bench/memory_speed orvx0
scripts/vsegment.sh down >/dev/null

echo "== cyclic task (veth)"
scripts/vsegment.sh up "${CYCLE_SEGMENT:-sim/segments/modules.seg}" >/dev/null
build/bench/cycle_jitter orvx0 orvx0s "${CYCLE_SECONDS:-60}" 1 10
scripts/vsegment.sh down >/dev/null

echo "== the tick with 16 CiA 402 axes and 4 motion modules (veth), against the same image size"
echo "   without axes"
for ((i = 0; i < 4; i++)); do
  echo "slave plain in=1152 out=960 product=$((0x300 + i))"
  echo "slave plain in=608 out=928 product=$((0x310 + i))"
done >"$work/no-axes.seg"
for ((i = 0; i < 4; i++)); do echo "slave QM-7206S"; echo "slave cia402-k4-a4"; done \
  >"$work/axes.seg"
mkdir -p "$work/drives"
echo "0x00000A55,0x04020404,4,0,1,1,1" >"$work/drives/DriveInfo.csv"
scripts/vsegment.sh up "$work/no-axes.seg" >/dev/null
build/bench/motion_tick orvx0 "${MOTION_SECONDS:-20}" --save "$work/no-axes"
scripts/vsegment.sh down >/dev/null
scripts/vsegment.sh up "$work/axes.seg" >/dev/null
# The daemon's models answer within the tick's round trip; the same segment without the drive
# list (the drives' axes left alone) shows the library's share of the CiA 402 axes.
echo "   the same segment, its drives not named by the drive list:"
build/bench/motion_tick orvx0 "${MOTION_SECONDS:-20}" --save "$work/unnamed"
echo "   named, as ratios to the segment without axes and to the unnamed drives:"
(cd "$work/drives" && "$REPO/build/bench/motion_tick" orvx0 "${MOTION_SECONDS:-20}" \
  --ratio "$work/no-axes" "$work/unnamed")
scripts/vsegment.sh down >/dev/null

echo "== start-up: ORVX_Init + ORVX_StartDeviceOpTask to OP (veth, I2C EEPROM timing)"
for n in 1 10 100; do
  for ((i = 0; i < n; i++)); do echo "slave plain product=$((0x200 + i))"; done >"$work/init-$n.seg"
  scripts/vsegment.sh up "$work/init-$n.seg" >/dev/null
  build/bench/startup_time orvx0
  scripts/vsegment.sh down >/dev/null
done
rm -rf "$work"
