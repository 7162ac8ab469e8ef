# A desktop program on the virtual segment that scripts/demo.sh has brought up (sourced by it):
#   scripts/demo.sh --gui [utility|editor|updater]
# PelmoUtility by default, or one of the service tools, ORVXEditor or ORVXFWUpdater.
readonly GUI_NETNS=orvx-demo
readonly GUI_CHOICE="${2:-utility}"  # demo.sh's own arguments: --gui and the program
case "$GUI_CHOICE" in
  utility) readonly GUI_PROGRAM=build/apps/utility/PelmoUtility ;;
  editor) readonly GUI_PROGRAM=build/apps/tools/ORVXEditor ;;
  updater) readonly GUI_PROGRAM=build/apps/tools/ORVXFWUpdater ;;
  *)
    echo "demo: --gui opens utility, editor or updater, not '$GUI_CHOICE'" >&2
    exit 2
    ;;
esac
readonly SCREENSHOT="build/demo-$GUI_CHOICE.png"
# A firmware file for the updater to offer, in its folder (where its file dialog starts).
readonly DEMO_FIRMWARE=build/apps/tools/QM7112_V2.00.efw

# Moves the master's end of the veth pair into a namespace of its own, so that the host's own
# adapters are not among those the program tries.
isolate_master_end() {
  ip netns del "$GUI_NETNS" 2>/dev/null || true
  ip netns add "$GUI_NETNS"
  ip link set orvx0 netns "$GUI_NETNS"
  ip netns exec "$GUI_NETNS" sysctl -qw net.ipv6.conf.orvx0.disable_ipv6=1 || true
  ip netns exec "$GUI_NETNS" ip link set orvx0 up
  # Deleting the namespace takes orvx0, and with it the pair, before the segment goes down.
  trap 'ip netns del "$GUI_NETNS" 2>/dev/null || true; scripts/vsegment.sh down >/dev/null 2>&1 || true' EXIT
}

# Waits until the program has listed the devices: its caption is then the adapter's line.
wait_for_device_list() {
  for _ in $(seq 300); do
    xwininfo -root -tree 2>/dev/null | grep -q '"0-orvx0' && return 0
    sleep 0.2
  done
  echo "demo: the program did not list the devices" >&2
  return 1
}

# One line to the virtual segment's control socket; the reply.
control() {
  echo "$*" | socat -t 5 - "UNIX-CONNECT:$CONTROL"
}

# Waits until every slave is in the AL state $1 (0x0008: OP) and no EEPROM command has reached
# any of them for two seconds: the program's start, which reads each module's EEPROM, has ended.
wait_for_quiet_segment() {
  local slaves states commands last="" steady=0
  slaves="$(control slaves | sed -n 's/^ok \([0-9]*\).*/\1/p')"
  for _ in $(seq 240); do
    states="$(control slaves | grep -o 'al=0x[0-9A-Fa-f]*' | sort -u)"
    commands="$(for n in $(seq "$slaves"); do control eeprom-count "$n"; done | tr '\n' ' ')"
    if [[ "$states" == "al=$1" && "$commands" == "$last" ]]; then
      steady=$((steady + 1))
    else
      steady=0
    fi
    ((steady >= 4)) && return 0
    last="$commands"
    sleep 0.5
  done
  echo "demo: the program's start did not end" >&2
  return 1
}

# What shows that the program's start has ended: the editor has the segment in OP and has read
# every module's EEPROM; the updater has read the first module's versions and closed the
# segment again (INIT).
wait_for_start() {
  wait_for_device_list || return 1
  case "$GUI_CHOICE" in
    editor) wait_for_quiet_segment 0x0008 ;;
    updater) wait_for_quiet_segment 0x0001 ;;
    *) sleep 8 ;;
  esac
}

demo_gui() {
  sim set-power 1 24.1 23.8 1.25
  sim set-di 2 3 1
  sim set-ai 4 0 12345
  if [[ "$GUI_CHOICE" == updater ]]; then
    # The segment's modules take the text after VERSION= as their new firmware version.
    { printf 'VERSION=V2.00\n'; head -c 20000 /dev/zero; } >"$DEMO_FIRMWARE"
    echo "   firmware file for the updater: $DEMO_FIRMWARE (a module runs it after"
    echo "   'power-cycle SLAVE' on the control socket $CONTROL)"
  fi
  isolate_master_end
  if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    echo "== $GUI_PROGRAM on your display (close it, or press EXIT, to end the demo)"
    ip netns exec "$GUI_NETNS" "$GUI_PROGRAM"
    return
  fi
  echo "== no display: $GUI_PROGRAM in Xvfb, with a screenshot"
  export GUI_NETNS GUI_PROGRAM GUI_CHOICE SCREENSHOT CONTROL
  # xvfb-run is a plain sh script, which drops exported functions: the functions go in the text.
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c "$(declare -f wait_for_device_list \
    control wait_for_quiet_segment wait_for_start)"'
    openbox >/dev/null 2>&1 &
    sleep 1
    ip netns exec "$GUI_NETNS" env QT_QPA_PLATFORM=xcb "$GUI_PROGRAM" 2>/dev/null &
    program=$!
    wait_for_start && import -window root "$SCREENSHOT"
    status=$?
    kill "$program"
    exit "$status"'
  echo "   screenshot: $SCREENSHOT"
}
