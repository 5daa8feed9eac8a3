#!/usr/bin/env bash
# The main program's launcher and the music manager as processes under Wine,
# beside a reference process started the same way (a plain window of the
# launcher's size, created and painted): start to first paint (process
# creation until the window shows with nothing left to paint) and the share
# of a core each takes while idle. The idle share is read from
# /proc/<pid>/stat of the program's own Wine process (user and system ticks
# over the idle seconds, after the settle seconds); under Wine
# GetProcessTimes gives about 0 for another process. The sides take turns,
# the order turned round every round. What differs from a real run: a data
# root of the bench's own with a registered user, card L: (a folder of this
# disk, empty for "no card", the user's card for "card"), every server
# address on 127.0.0.1 port 9, where nothing answers (the chain's checks
# fail at once and it goes on with a music charge), and an empty install
# folder, so the launcher starts no core or music manager; the music charge
# is set to manual before the manual window's side.
# Usage: bench/launcher_bench.sh [rounds=2] [idle seconds=60] [settle seconds=15]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../tools/lib.sh"
source "$here/rounds.sh"
ov_lock_prefix "$0" "$@"
"$here/../tools/setup"

rounds=${1:-2}
idle=${2:-60}
settle=${3:-15}
hold=$((settle + idle + 5))

ov_build_both
ov_prepare_prefix
work="$OV_BUILD/bench-launcher"
card="$(ov_card_folder l)"
clear_card() { find "$card" -mindepth 1 -maxdepth 1 ! -name '.windows-*' -exec rm -rf {} +; }
bench_cleanup() {
  [ "${OV_BENCH_KEEP:-0}" = 1 ] && { echo "kept (OV_BENCH_KEEP=1): $work, $card"; return 0; }
  rm -rf "$work"
  clear_card
  echo "cleaned up: the data root and figures in ${work#"$OV_ROOT"/}, card L:"
}
trap 'bench_cleanup; ov_stop_all' EXIT
trap 'exit 130' INT TERM
ov_start_display
ov_start_wine

rm -rf "$work"
mkdir -p "$work/data" "$work/install" "$card"
clear_card
export OV_DATA_ROOT="$(winepath_of "$work/data")\\"
export OV_INSTALL_DIR="$(winepath_of "$work/install")"
export OV_CARD_DRIVES=L
for id in $(seq 0 63); do printf '%d,http://127.0.0.1:9/ov%d/\r\n' "$id" "$id"; done \
  >"$work/Connection.info"
export OV_CONNECTION_INFO="$(winepath_of "$work/Connection.info")"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
bench_exe="$OV_BUILD/x86_64/bench/OvLauncherBench.exe"
main_exe="$(winepath_of "$OV_BUILD/x86_64/main/Ostrovelle_EV.exe")"
music_exe="$(winepath_of "$OV_BUILD/x86_64/music/Ostrovelle_Music.exe")"
card_maker="$OV_BUILD/x86_64/tools/cardmaker/OvCardMaker.exe"
with_card() {
  clear_card
  $WINE64 "$card_maker" L: --device DIRU0000000077 --ccid 00120034 --model 9 --link \
    --register bench </dev/null >/dev/null
}
without_card() {
  clear_card
  $WINE64 "$card_maker" L: --device DIRU0000000077 --model 9 --register bench --register-only \
    </dev/null >/dev/null
}
echo "a data root of the bench's own in ${work#"$OV_ROOT"/} with a registered user; card L:;"
echo "  servers on 127.0.0.1:9 (nothing answers); no core; $idle s idle after $settle s settling"

figures="$work/figures.txt"
: >"$figures"
ticks_per_second=$(getconf CLK_TCK)
# The Linux process of a Wine program: the one whose command line begins
# with the program's Windows path (quoted or not); the bench program's own
# line names the path later.
wine_pid() {
  local start=$1 file line name
  name=${start%% *}
  name=${name##*\\}
  for file in $(grep -l -a -F -- "$name" /proc/[0-9]*/cmdline 2>/dev/null); do
    line=$(tr '\0' ' ' 2>/dev/null <"$file" | tr -d '"') || continue
    if [ "${line#"$start"}" != "$line" ]; then
      file=${file#/proc/}
      echo "${file%/cmdline}"
      return 0
    fi
  done
  return 1
}
# User and system ticks of a process so far.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# measure SIDE PATTERN ARGS...: starts the bench program with ARGS, waits
# for the window, settles, reads the process's ticks over the idle seconds
# and appends "SIDE_start ms" and "SIDE_idle_cpu percent" to the figures.
measure() {
  local side=$1 pattern=$2 out="$work/side.txt" pid="" bench_pid before after limit
  shift 2
  $WINE64 "$bench_exe" "$@" </dev/null >"$out" 2>&1 &
  bench_pid=$!
  limit=$((SECONDS + 90))
  until grep -q '_ready' "$out" 2>/dev/null; do
    if [ $SECONDS -gt $limit ] || ! kill -0 "$bench_pid" 2>/dev/null; then
      echo "  $side: no window"; cat "$out"; wait "$bench_pid" || true; return 0
    fi
    sleep 0.1
  done
  pid=$(wine_pid "$pattern") || { echo "  $side: no process for $pattern"; wait "$bench_pid" || true; return 0; }
  sleep "$settle"
  before=$(cpu_ticks "$pid" 2>/dev/null) || before=""
  sleep "$idle"
  after=$(cpu_ticks "$pid" 2>/dev/null) || after=""
  wait "$bench_pid" || true
  if grep -q '_unpainted' "$out"; then
    echo "  $side: the window had not shown itself painted 15 s after it was made" \
      "(visible, part left to paint: $(tr -d '\r' <"$out" | sed -n 's/^[a-z_]*_unpainted //p'))"
  fi
  if [ -z "$before" ] || [ -z "$after" ]; then
    echo "  $side: process $pid ended before the idle seconds were over ($before, $after)"
    return 0
  fi
  tr -d '\r' <"$out" | grep '_start \|_size ' | sed "s/^[a-z_]*_\(start\|size\) /${side}_\1 /" \
    >>"$figures"
  awk -v s="$side" -v a="$after" -v b="$before" -v t="$ticks_per_second" -v i="$idle" \
    'BEGIN { printf "%s_idle_cpu %.3f\n", s, 100 * (a - b) / t / i }' >>"$figures"
  echo "  $side: $(tail -1 "$figures" | cut -d' ' -f2) % of a core over $idle s (ticks $before -> $after)"
}
size="955 600"  # until the launcher gave its own
side_launcher_nocard() {
  without_card
  measure launcher_nocard "$main_exe" launcher "$main_exe" "$hold"
  size=$(awk '$1 == "launcher_nocard_size" { print $2, $3 }' "$figures" | tail -1)
  [ -n "$size" ] || size="955 600"
}
side_launcher_card() {
  with_card
  measure launcher_card "$main_exe" launcher "$main_exe" "$hold"
}
# The manual window opens at once only when the music charge is manual
# already; otherwise it first asks whether to switch, a message box the
# bench would leave unanswered with the window hidden behind it.
manual_charge() {
  local ini="$work/data/Setting/OstrovelleEV.ini"
  mkdir -p "${ini%/*}"
  if grep -q '^\[Music\]' "$ini" 2>/dev/null; then
    sed -i '/^ChargeType=/d; s/^\[Music\]\r\?$/&\nChargeType=1\r/' "$ini"
  else
    printf '[Music]\r\nChargeType=1\r\n' >>"$ini"
  fi
}
side_music_manual() {
  with_card
  manual_charge
  measure music_manual "$music_exe" music "$music_exe" L manual "$hold"
}
side_music_setting() {
  with_card
  measure music_setting "$music_exe" music "$music_exe" L setting "$hold"
}
side_reference() {
  # shellcheck disable=SC2086
  measure reference "$(winepath_of "$bench_exe") plain" reference $size "$hold"
}
load_before=$(bench_load)
bench_rounds "$rounds" side_launcher_nocard side_launcher_card side_music_manual \
  side_music_setting side_reference
clear_card

echo "the launcher and the music manager beside a plain window's process ($size), $rounds rounds"
echo "  (load before: $load_before; after: $(bench_load)):"
bench_summary <(grep '_start ' "$figures")
bench_ratio "$figures" "start to first paint, launcher / plain" launcher_nocard_start reference_start
awk '
  { if (!($1 in n)) order[++names] = $1; v[$1, ++n[$1]] = $2 }
  END {
    for (i = 1; i <= names; i++) {
      name = order[i]
      if (name !~ /_idle_cpu$/) continue
      printf "  %-26s %d rounds, best %6.3f %%, median %6.3f %% of a core (aim: under 0.2 %%)\n",
             name, n[name], best_of(name), median_of(name)
    }
  }
'"$_bench_stats" "$figures"
