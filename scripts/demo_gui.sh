# PelmoUtility on the virtual segment that scripts/demo.sh has brought up (sourced by it).
readonly GUI_NETNS=orvx-demo
readonly UTILITY=build/apps/utility/PelmoUtility
readonly SCREENSHOT=build/demo-utility.png

# Moves the master's end of the veth pair into a namespace of its own, so that the host's own
# adapters are not among those the utility tries.
isolate_master_end() {
  ip netns del "$GUI_NETNS" 2>/dev/null || true
  ip netns add "$GUI_NETNS"
  ip link set orvx0 netns "$GUI_NETNS"
  ip netns exec "$GUI_NETNS" sysctl -qw net.ipv6.conf.orvx0.disable_ipv6=1 || true
  ip netns exec "$GUI_NETNS" ip link set orvx0 up
  # Deleting the namespace takes orvx0, and with it the pair, before the segment goes down.
  trap 'ip netns del "$GUI_NETNS" 2>/dev/null || true; scripts/vsegment.sh down >/dev/null 2>&1 || true' EXIT
}

# Waits until the utility has listed the devices: its caption is then the adapter's line.
wait_for_device_list() {
  for _ in $(seq 300); do
    xwininfo -root -tree 2>/dev/null | grep -q '"0-orvx0"' && return 0
    sleep 0.2
  done
  echo "demo: the utility did not list the devices" >&2
  return 1
}

demo_gui() {
  sim set-power 1 24.1 23.8 1.25
  sim set-di 2 3 1
  sim set-ai 4 0 12345
  isolate_master_end
  if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    echo "== PelmoUtility on your display (close it, or press EXIT, to end the demo)"
    ip netns exec "$GUI_NETNS" "$UTILITY"
    return
  fi
  echo "== no display: PelmoUtility in Xvfb, with a screenshot"
  export GUI_NETNS UTILITY SCREENSHOT
  # xvfb-run is a plain sh script, which drops exported functions: the function goes in the text.
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c "$(declare -f wait_for_device_list)"'
    openbox >/dev/null 2>&1 &
    sleep 1
    ip netns exec "$GUI_NETNS" env QT_QPA_PLATFORM=xcb "$UTILITY" 2>/dev/null &
    utility=$!
    wait_for_device_list && sleep 1 && import -window root "$SCREENSHOT"
    status=$?
    kill "$utility"
    exit "$status"'
  echo "   screenshot: $SCREENSHOT"
}
