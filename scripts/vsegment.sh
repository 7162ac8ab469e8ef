#!/usr/bin/env bash
# Virtual EtherCAT segment on veth pairs, for running the master against orvx-sim.
#
#   scripts/vsegment.sh up [CONFIG]   create orvx0<->orvx0s (and orvx1<->orvx1s when CONFIG says
#                                     'ring on'), start orvx-sim on the sim side, wait until ready
#   scripts/vsegment.sh down          stop orvx-sim (by its pid file) and delete the links
#   scripts/vsegment.sh status        show whether it runs
#
# CONFIG defaults to sim/segments/three.seg (a line of three slaves). The daemon binary is
# $ORVX_SIM, or build/sim/orvx-sim in the repository. Needs root. Both up and down are
# idempotent. Control socket: /run/orvx-sim.sock (line commands; 'help' lists them).
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
readonly REPO
readonly PID_FILE=/run/orvx-sim.pid
readonly CONTROL=/run/orvx-sim.sock
readonly LOG=/run/orvx-sim.log
readonly READY_TIMEOUT=10
readonly PAIRS=("orvx0 orvx0s" "orvx1 orvx1s")

die() {
  echo "vsegment: $*" >&2
  exit 1
}

usage() {
  sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
}

running_pid() {
  [[ -f "$PID_FILE" ]] || return 1
  local pid
  pid="$(cat "$PID_FILE" 2>/dev/null || true)"
  [[ "$pid" =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

link_exists() { ip link show "$1" >/dev/null 2>&1; }

# Creates one veth pair (master side, sim side), up and without IPv6 chatter.
make_pair() {
  local master="$1" sim="$2"
  link_exists "$master" || ip link add "$master" type veth peer name "$sim" ||
    die "could not create veth pair $master<->$sim"
  local dev
  for dev in "$master" "$sim"; do
    sysctl -qw "net.ipv6.conf.$dev.disable_ipv6=1" >/dev/null || true
    ip link set "$dev" up
  done
}

find_binary() {
  local bin="${ORVX_SIM:-$REPO/build/sim/orvx-sim}"
  [[ -x "$bin" ]] || die "no orvx-sim at $bin (build it, or set ORVX_SIM)"
  echo "$bin"
}

config_has_ring() { grep -Eq '^[[:space:]]*ring[[:space:]]+on([[:space:]]|#|$)' "$1"; }

wait_ready() {
  local pid="$1" waited=0
  while ((waited < READY_TIMEOUT * 10)); do
    grep -q '^orvx-sim ready$' "$LOG" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "vsegment: orvx-sim did not become ready within ${READY_TIMEOUT} s; its output:" >&2
  cat "$LOG" >&2 || true
  kill "$pid" 2>/dev/null || true
  exit 1
}

print_ports() {
  echo "master: open orvx0"
  if link_exists orvx1; then echo "redundant: open orvx1"; fi
  echo "control: $CONTROL"
}

cmd_up() {
  local config="${1:-$REPO/sim/segments/three.seg}" pid
  [[ -r "$config" ]] || die "cannot read segment file $config"
  if pid="$(running_pid)"; then
    echo "vsegment: orvx-sim already runs (pid $pid)"
    print_ports
    return 0
  fi
  local bin
  bin="$(find_binary)"
  local args=(--config "$config" --primary orvx0s --control "$CONTROL" --pidfile "$PID_FILE")
  make_pair orvx0 orvx0s
  if config_has_ring "$config"; then
    make_pair orvx1 orvx1s
    args+=(--secondary orvx1s)
  fi
  rm -f "$PID_FILE"
  "$bin" "${args[@]}" >"$LOG" 2>&1 </dev/null &
  pid=$!
  wait_ready "$pid"
  echo "vsegment: orvx-sim runs (pid $pid) with $config"
  print_ports
}

cmd_down() {
  local pid
  if pid="$(running_pid)"; then
    kill -TERM "$pid"
    local waited=0
    while kill -0 "$pid" 2>/dev/null && ((waited < 50)); do
      sleep 0.1
      waited=$((waited + 1))
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid"
    echo "vsegment: stopped orvx-sim (pid $pid)"
  fi
  rm -f "$PID_FILE"
  local pair master sim
  for pair in "${PAIRS[@]}"; do
    master="${pair%% *}"
    sim="${pair##* }"
    # The master's end may sit in a network namespace (demo.sh --gui): the daemon's end is here.
    if link_exists "$master"; then ip link del "$master"; fi
    if link_exists "$sim"; then ip link del "$sim"; fi
  done
  return 0
}

cmd_status() {
  local pid
  if pid="$(running_pid)"; then
    echo "vsegment: orvx-sim runs (pid $pid)"
    print_ports
  else
    echo "vsegment: down"
  fi
}

main() {
  local command="${1:-}"
  case "$command" in
    up | down | status)
      [[ $EUID -eq 0 ]] || die "needs root (veth links, raw sockets)"
      shift
      "cmd_$command" "$@"
      ;;
    -h | --help | help) usage ;;
    *)
      usage >&2
      exit 2
      ;;
  esac
}

main "$@"
