#!/usr/bin/env bash
# Starts the build's smallest program (OvStartProbe.exe) a few thousand
# times under load, many at once, and counts the starts Wine gave up on
# ("failed to map the shared user data": the page Wine keeps at a fixed low
# address was taken before it could map it). Each side runs the same
# number of starts: through Wine's preloader (wine64-preloader, which
# reserves those addresses before anything else is mapped) and without it
# (WINELOADERNOEXEC=1 makes wine64 load itself directly, as it does when the
# preloader is not installed). Prints for each side the starts, the failures
# by kind, the time and the load while it ran.
# Usage: bench/start_stress.sh [starts=3000] [parallel=2 per core]
#        [seconds=900 per side] [sides="preloader direct"]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/common.sh"

starts=${1:-3000}
parallel=${2:-$((2 * $(nproc)))}
limit=${3:-900}
sides=${4:-preloader direct}

# A bare prefix of its own, not the build's: the stress can run beside a
# test run of the same build (the load it is meant to run under), and it
# neither waits for the build's prefix nor builds.
export WINEPREFIX="$OV_BUILD/stressprefix"
ov_lock_prefix "$0" "$@"
"$OV_ROOT/tools/setup"
probe="$OV_BUILD/x86_64/bench/OvStartProbe.exe"
preloader=/usr/lib/wine/wine64-preloader
if [ ! -f "$probe" ]; then
  echo "start_stress: $probe is not built (tools/test or any benchmark builds it)" >&2
  exit 1
fi
work="$OV_BUILD/bench-start-stress"
cleanup() {
  [ "${OV_BENCH_KEEP:-0}" = 1 ] && return
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
  rm -rf "$work" "$WINEPREFIX" "$WINEPREFIX.lock"
}
"$WINESERVER" -k 2>/dev/null || true
mkdir -p "$WINEPREFIX" "$work"
$WINE64 wineboot -i </dev/null >/dev/null 2>&1 || true
"$WINESERVER" -w 2>/dev/null || true
bench_start_wine cleanup

echo "start stress: $starts starts a side, $parallel at once, at most $limit s a side;" \
  "machine load $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

# loader_of SIDE: which program the kernel runs for a start of this side and
# whether the preloader's reservation is mapped, read from a live process.
loader_of() {
  local side=$1 line pid maps
  coproc HOLD { [ "$side" = direct ] && export WINELOADERNOEXEC=1; exec $WINE64 "$probe" --hold 2>/dev/null; }
  pid=$HOLD_PID
  read -r -t 60 line <&"${HOLD[0]}" || true
  maps=$(grep -c 'wine64-preloader' "/proc/$pid/maps" 2>/dev/null || true)
  echo "  $side: the process runs $(readlink "/proc/$pid/exe" 2>/dev/null || echo '?')," \
    "${maps:-0} mappings of wine64-preloader"
  exec {HOLD[1]}>&-
  wait "$pid" 2>/dev/null || true
}

# worker SIDE N DEADLINE OUT: N starts, one after another, until the
# deadline; one line per start in OUT: "ok", "map <status>" or
# "other <status>", and the first failures' error text beside it.
worker() {
  local side=$1 count=$2 deadline=$3 out=$4 i rc err="$4.err"
  [ "$side" = direct ] && export WINELOADERNOEXEC=1
  for ((i = 0; i < count; i++)); do
    [ "$(date +%s)" -lt "$deadline" ] || break
    rc=0
    $WINE64 "$probe" </dev/null >/dev/null 2>"$err" || rc=$?
    if [ "$rc" -eq 0 ]; then
      echo ok
    elif grep -q 'failed to map the shared user data' "$err"; then
      echo "map $rc"
      cat "$err" >>"$out.failures"
    else
      echo "other $rc"
      cat "$err" >>"$out.failures"
    fi
  done >"$out"
}

# The one-minute load, sampled while a side runs.
sample_load() {
  while :; do
    cut -d' ' -f1 /proc/loadavg
    sleep 5
  done
}

run_side() {
  local side=$1 each=$(((starts + parallel - 1) / parallel)) begin deadline w sampler
  rm -f "$work/$side".*
  begin=$(date +%s)
  deadline=$((begin + limit))
  sample_load >"$work/$side.load" &
  sampler=$!
  local workers=()
  for ((w = 0; w < parallel; w++)); do
    worker "$side" "$each" "$deadline" "$work/$side.w$w" &
    workers+=($!)
  done
  wait "${workers[@]}"
  kill "$sampler" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true
  local took=$(($(date +%s) - begin))
  for ((w = 0; w < parallel; w++)); do cat "$work/$side.w$w"; done | awk -v side="$side" -v took="$took" -v each="$each" -v parallel="$parallel" \
    -v load="$(sort -n "$work/$side.load" | awk '{ a[NR] = $1 } END { printf "%s to %s", a[1], a[NR] }')" '
    { n++; kind[$1]++ }
    END {
      printf "  %s: %d starts in %d s (%d at once: %.0f ms of the clock a start), load %s:", side, n, took, parallel, took * 1000 / (n ? n : 1), load
      printf " %d failed to map the shared user data, %d failed otherwise\n", kind["map"], kind["other"]
      if (n < each * parallel) printf "  %s: stopped at the time limit\n", side
    }'
  if compgen -G "$work/$side.w*.failures" >/dev/null; then
    echo "  $side: the first failures' lines:"
    cat "$work/$side".w*.failures | sort | uniq -c | sort -rn | head -5 | sed 's/^/    /'
  fi
}

echo "loaders:"
for side in $sides; do
  if [ "$side" = preloader ] && [ ! -x "$preloader" ]; then
    echo "  preloader: $preloader is not installed (tools/setup installs it); side skipped"
    continue
  fi
  loader_of "$side"
done
echo "starts:"
for side in $sides; do
  [ "$side" = preloader ] && [ ! -x "$preloader" ] && continue
  run_side "$side"
done
