#!/usr/bin/env bash
# Times the whole tools/test (format check, both builds, the prefix, every
# test), its build and its tests apart, on two cores (taskset -c 0,1,
# OV_JOBS=2) and on all cores, warm and from scratch, with the machine's
# load beside each figure. The budget it checks: warm on two cores under
# 6 minutes, from scratch on two cores under 35 minutes.
#
# warm:    the checkout's own build/ (as tools/test uses it), brought up to
#          date by a first run that is not counted; its build step is then
#          ninja finding nothing to do.
# scratch: a new build folder of its own (OV_BUILD, with a new Wine prefix)
#          and the compiler cache off (CCACHE_DISABLE=1): every object is
#          compiled; the folder is removed at the end, however the script
#          ends.
#
# Usage: bench/suite_time.sh [runs...]   runs: warm2 warmall scratch2
#        scratchall (default: all four, in that order). Extra arguments for
#        tools/test (a -R, say) after "--".
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"

runs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  runs+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift
[ ${#runs[@]} -gt 0 ] || runs=(warm2 warmall scratch2 scratchall)

work="$(mktemp -d "${TMPDIR:-/tmp}/ov-suite-time.XXXXXX")"
sampler=""
cleanup() {
  [ -z "$sampler" ] || kill "$sampler" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
summary="$work/summary.txt"
: >"$summary"

# The one-minute load every 5 s while a run lasts; "min/mean/max".
start_load() {
  (while :; do
    cut -d' ' -f1 /proc/loadavg
    sleep 5
  done) >"$work/load.txt" &
  sampler=$!
}
stop_load() {
  kill "$sampler" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true
  sampler=""
  sort -n "$work/load.txt" | awk '{ a[NR] = $1; s += $1 } END {
    if (NR) printf "%s/%.1f/%s", a[1], s / NR, a[NR]; else printf "?" }'
}

# timed NAME CORES OV_BUILD [env...]: one whole tools/test; appends its line
# to the summary.
timed() {
  local name=$1 cores=$2 build=$3 jobs pin=() begin rc=0 total build_s tests load log
  shift 3
  if [ "$cores" = 2 ]; then
    jobs=2
    pin=(taskset -c 0,1)
  else
    jobs=$(nproc)
  fi
  log="$work/$name.log"
  echo "suite_time: $name: tools/test on $cores cores (OV_JOBS=$jobs), build folder $build"
  start_load
  begin=$(date +%s)
  env OV_JOBS="$jobs" OV_BUILD="$build" "$@" "${pin[@]}" "$root/tools/test" "${test_args[@]}" \
    >"$log" 2>&1 || rc=$?
  total=$(($(date +%s) - begin))
  load=$(stop_load)
  build_s=$(sed -n 's/^build: \([0-9]*\) s$/\1/p' "$log" | tail -1)
  # tools/test's own clock starts at the build; the rest of its figure is
  # the prefix, the services and ctest.
  tests=$(sed -n 's/^tools\/test: \([0-9]*\) s$/\1/p' "$log" | tail -1)
  [ -n "$tests" ] && [ -n "$build_s" ] && tests=$((tests - build_s))
  local counted
  counted=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1 || true)
  printf '%-10s %s cores  total %5s s  build %5s s  tests %5s s  load min/mean/max %s  status %s  %s\n' \
    "$name" "$cores" "$total" "${build_s:-?}" "${tests:-?}" "$load" "$rc" "$counted" |
    tee -a "$summary"
  if [ "$rc" -ne 0 ]; then
    echo "suite_time: $name failed; the end of its output:"
    tail -40 "$log"
  fi
}

test_args=("$@")
warmed=0
for run in "${runs[@]}"; do
  case "$run" in
  warm2 | warmall)
    if [ "$warmed" = 0 ]; then
      echo "suite_time: bringing $root/build up to date (not counted)"
      OV_JOBS="${OV_JOBS:-$(nproc)}" "$root/tools/test" -R '^$' >"$work/warm-up.log" 2>&1 ||
        { tail -40 "$work/warm-up.log"; exit 1; }
      warmed=1
    fi
    if [ "$run" = warm2 ]; then timed warm2 2 "$root/build"; else timed warmall "$(nproc)" "$root/build"; fi
    ;;
  scratch2 | scratchall)
    fresh="$work/build-$run"
    if [ "$run" = scratch2 ]; then
      timed scratch2 2 "$fresh" CCACHE_DISABLE=1
    else
      timed scratchall "$(nproc)" "$fresh" CCACHE_DISABLE=1
    fi
    rm -rf "$fresh"
    ;;
  *)
    echo "suite_time: unknown run $run (warm2 warmall scratch2 scratchall)" >&2
    exit 2
    ;;
  esac
done
echo "suite_time: $(nproc) cores; budget: warm2 under 360 s, scratch2 under 2100 s"
cat "$summary"
