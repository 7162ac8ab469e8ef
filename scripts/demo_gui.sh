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
  export GUI_NETNS GUI_PROGRAM SCREENSHOT
  # xvfb-run is a plain sh script, which drops exported functions: the function goes in the text.
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c "$(declare -f wait_for_device_list)"'
    openbox >/dev/null 2>&1 &
    sleep 1
    ip netns exec "$GUI_NETNS" env QT_QPA_PLATFORM=xcb "$GUI_PROGRAM" 2>/dev/null &
    program=$!
    # After the list the programs take the segment into operation (the updater reads the first
    # module'"'"'s versions): a few seconds more.
    wait_for_device_list && sleep 8 && import -window root "$SCREENSHOT"
    status=$?
    kill "$program"
    exit "$status"'
  echo "   screenshot: $SCREENSHOT"
}
