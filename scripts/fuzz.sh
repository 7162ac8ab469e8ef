#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer (in build-fuzz) and runs each, as many at once
# as there are cores, starting from its committed corpus. New inputs go to a scratch directory;
# a finding (crash, sanitizer report, leak, timeout) stops that target, is kept in
# build-fuzz/findings/ and fails the run.
#
#   scripts/fuzz.sh                      every target for 30 s
#   scripts/fuzz.sh --seconds 600 port   one target for ten minutes
#   scripts/fuzz.sh --runs 1000000       every target for a million executions
#
# Targets: port, mailbox, sii (the master's decoders), sim_frame, sim_config, sim_mailbox
# (the virtual segment's). A fixed finding leaves its input in tests/fuzz/corpus/TARGET.
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$REPO"

limit=(-max_total_time=30)
targets=()
while (($#)); do
  case "$1" in
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
((${#targets[@]})) || targets=(port mailbox sii sim_frame sim_config sim_mailbox)

dir="$REPO/build-fuzz"
cmake -S "$REPO" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVX_FUZZ=ON -DORVX_BUILD_TESTS=OFF \
  -DORVX_BUILD_APPS=OFF -DORVX_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p "$dir/findings" "$dir/logs"
run() {
  local target="$1" program work seeds
  program="$(find "$dir" -type f -name "fuzz_$target" -perm -u+x | head -n 1)"
  work="$(mktemp -d)"
  seeds="$REPO/tests/fuzz/corpus/$target"
  [[ -d "$seeds" ]] || seeds=""
  if "$program" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/findings/$target-" "$work" $seeds >"$dir/logs/$target.log" 2>&1; then
    echo "fuzz $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$dir/logs/$target.log" |
      grep -o '[0-9]*$') runs, no finding"
    rm -rf "$work"
  else
    echo "fuzz $target: FINDING, see $dir/logs/$target.log and $dir/findings/"
    rm -rf "$work"
    return 1
  fi
}
export -f run
export dir REPO
export limit_words="${limit[*]}"
status=0
printf '%s\n' "${targets[@]}" |
  xargs -P "$(nproc)" -I{} bash -c 'limit=($limit_words); run "$@"' _ {} || status=1
exit $status
