#!/usr/bin/env bash
# The main job on a virtual segment: installs what is missing, builds, brings up orvx-sim with
# a segment of the maker's modules and a CiA 402 drive on a veth pair, and drives it with the
# orvx tool through libOrvxlib.so and libpcap: list the modules, go to OP, switch outputs, read
# inputs and analog values back, stop; back up a module's EEPROM, change its device ID and
# download firmware into it; then move an axis of each motion family and show the trace of a
# move. Needs root.
#
#   scripts/demo.sh --gui   opens PelmoUtility on the same segment instead: in your display when
#                           there is one (sudo --preserve-env=DISPLAY,XAUTHORITY), else in Xvfb,
#                           where it takes a screenshot (build/demo-utility.png). The programs
#                           try every adapter they see, so each runs in a network namespace that
#                           holds only the segment's end of the veth pair.
#   scripts/demo.sh --gui editor|updater
#                           the same with ORVXEditor, the EEPROM programmer, or ORVXFWUpdater,
#                           the firmware updater (build/demo-editor.png, build/demo-updater.png).
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$REPO"

readonly SEGMENT=sim/segments/modules.seg
readonly CONTROL=/run/orvx-sim.sock
readonly ORVX=build/apps/cli/orvx

"$REPO/scripts/setup.sh"
echo "== building"
scripts/build.sh build >/dev/null
trap 'scripts/vsegment.sh down >/dev/null 2>&1 || true' EXIT

# One command to the virtual segment's control socket, echoed with its reply.
sim() {
  local reply
  reply="$(echo "$*" | socat -t 5 - "UNIX-CONNECT:$CONTROL")"
  echo "   sim> $*  ->  $reply"
  [[ "$reply" == ok* ]]
}

orvx() {
  echo "   \$ orvx $*"
  "$ORVX" "$@" --adapter orvx0 | sed 's/^/     /'
}

echo "== bringing up a virtual segment ($SEGMENT) on veth orvx0"
scripts/vsegment.sh down >/dev/null 2>&1 || true
scripts/vsegment.sh up "$SEGMENT"

if [[ "${1:-}" == "--gui" ]]; then
  source "$REPO/scripts/demo_gui.sh"
  demo_gui
  exit 0
fi

echo "== the adapters"
"$ORVX" adapters | sed 's/^/     /'

echo "== the modules on the segment (initialised to SAFE-OP, then closed)"
orvx scan

echo "== the power module's readings (device 0, in OP while they are read)"
sim set-power 1 24.1 23.8 1.25
orvx info 0

echo "== digital outputs wired back to inputs on the QM-7112-32 (device 1)"
sim wire 2 on
orvx do 1 0 0xA5 --read-back
orvx do 1 1 0x3C --read-back

echo "== inputs set on the modules, read through the process image"
sim set-di 3 9 1
sim set-di 3 12 1
orvx di 2 1
sim set-ai 4 0 12345
sim set-ai 4 1 -2000
orvx ai 3 0 --count 2

echo "== an analog output with its range on the QM-7105 (device 4), seen from the module"
"$ORVX" ao 4 0 0x4000 --voltage --range 1 --hold 3000 --adapter orvx0 >/tmp/orvx-demo-ao.txt &
writer=$!
# The start reads every device's EEPROM, so OP comes a few seconds after the command.
for _ in $(seq 150); do
  reply="$(echo "get-ao 5 0" | socat -t 5 - "UNIX-CONNECT:$CONTROL")"
  [[ "$reply" == *"code=0x4000"* ]] && break
  sleep 0.1
done
echo "   sim> get-ao 5 0  ->  $reply"
wait "$writer"
sed 's/^/     /' /tmp/orvx-demo-ao.txt
rm -f /tmp/orvx-demo-ao.txt
[[ "$reply" == *"code=0x4000"* ]] || { echo "demo: the analog output did not arrive" >&2; exit 1; }

echo "== after orvx stopped the cyclic task the outputs are back in their safe state"
sim get-do 2

memory="$(mktemp -d)"
echo "== the QM-7112-32's EEPROM (device 1) backed up to an image file; its first rows"
orvx sii read 1 --out "$memory/qm7112-32.bin"
"$ORVX" sii read 1 --adapter orvx0 >"$memory/dump.txt"
head -4 "$memory/dump.txt" | sed 's/^/     /'

echo "== its device ID set to 0x0102 with the EEPROM's checksum; the module loads it at power-on"
orvx alias 1 0x0102
sim power-cycle 2
orvx scan

echo "== a firmware download into it, with the progress bar fed by its acknowledges"
{ printf 'VERSION=V2.00\n'; head -c 120000 /dev/urandom; } >"$memory/qm7112-32-v2.efw"
orvx fw 1 "$memory/qm7112-32-v2.efw"
sim foe-file 2
echo "== after a power cycle the module runs it: its software version"
sim power-cycle 2
orvx info 1
rm -rf "$memory"
echo "== motion: an axis of each family (sim/segments/motion.seg)"
scripts/vsegment.sh down >/dev/null
scripts/vsegment.sh up sim/segments/motion.seg
# The library takes the stepper and the CiA 402 drive for drives when its drive list names them;
# it reads the list from the folder it starts in.
motion_dir="$(mktemp -d)"
printf '%s\n' "VendorID,ProductCode,Axes,Spare,TorqueActual,Velocity,Torque" \
  "0x00715A3C,0x00E10005,4,0,0,1,0" "0x00000A55,0x04020402,2,0,1,1,1" >"$motion_dir/DriveInfo.csv"
axis() {
  echo "   \$ orvx axis $*"
  (cd "$motion_dir" && "$REPO/$ORVX" axis "$@" --adapter orvx0) | sed 's/^/     /'
}
echo "-- the QM-7206 (device 1), axis 2: a move, watched every 100 ms, then homing on the"
echo "   negative limit switch placed at -3000"
axis watch 1 2 servo on move abs 12000 --velocity 20000 --interval 100
sim axis-set 2 2 neg-limit=-3000
axis 1 2 servo on home 17 --search 20000 --creep 2000 --offset 100 wait state
echo "-- the QM-7205 stepper drive (device 2), axis 0: there and back by relative moves"
axis 2 0 servo on move rel 8000 wait move rel -3000 wait state --json
echo "-- the CiA 402 drive (device 3), axis 1: a velocity move, stopped, traced every cycle"
axis trace 3 1 servo on move vel 15000 sleep 400 stop wait --csv "$motion_dir/trace.csv"
echo "   the trace ($(($(wc -l <"$motion_dir/trace.csv") - 1)) cycles), every 40th row:"
awk -F, 'NR == 1 || (NR - 2) % 40 == 0 { print "     " $0 } END { print "     " $0 }' \
  "$motion_dir/trace.csv"
rm -rf "$motion_dir"

echo "== encoder: a counter following a moving axis"
scripts/vsegment.sh down >/dev/null
encoder_segment="$(mktemp --suffix=.seg)"
printf '%s\n' "slave QM-7204 alias=12" "slave QM-7203S alias=8" >"$encoder_segment"
scripts/vsegment.sh up "$encoder_segment"
rm -f "$encoder_segment"
echo "-- channel 0 of the QM-7204 (device 0) sits on axis 0 of the QM-7203S (device 1)"
sim enc-follow 1 0 2 0
orvx enc 0 0 set 1000
echo "-- the axis moves 20000 counts up; the module counts along while it travels"
"$ORVX" axis 1 0 servo on move rel 20000 --velocity 8000 wait state --adapter orvx0 \
  >/tmp/orvx-demo-axis.txt &
mover=$!
last=""
while kill -0 "$mover" 2>/dev/null; do
  status="$(echo "enc-status 1 0" | socat -t 5 - "UNIX-CONNECT:$CONTROL")"
  count="${status##*count=}"
  count="${count%% *}"
  [[ "$count" != "$last" ]] && echo "   sim> enc-status 1 0  ->  count=$count"
  last="$count"
  sleep 0.5
done
wait "$mover"
sed 's/^/     /' /tmp/orvx-demo-axis.txt
rm -f /tmp/orvx-demo-axis.txt
orvx enc 0 0
echo "-- and 5000 counts back down; the count follows, read as JSON"
orvx axis 1 0 servo on move rel -5000 --velocity 8000 wait
orvx enc 0 0 --json
[[ "$("$ORVX" enc 0 0 --adapter orvx0)" == "count = 16000"* ]] ||
  { echo "demo: the counter did not follow the axis" >&2; exit 1; }

echo "== done"
