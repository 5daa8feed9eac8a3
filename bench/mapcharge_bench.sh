#!/usr/bin/env bash
# A whole map charge (list, download from the stand-in, completion notice,
# rebuild and transfer onto a card folder) under Wine, beside the platform's
# floor for the same work in the same run: the card check as the platform
# runs it (the system's disk checker started for the card and waited for,
# as the charge does first), a bare WinHTTP loop (under Wine,
# as http_bench.sh has it for one file, a session per request) making every
# request the charge made (the stand-in's log of its last run: the
# threshold, the list, the image's address, the image, the pieces, the
# completion notice, with the charge's form bodies) once, the image and the
# pieces to disk, then the reference program of transfer_bench.sh
# (bench/zlib_floor.cpp built for Windows, under Wine: joined, unpacked
# with zlib, summed, copied, each copy's data flushed before its rename as
# the charge's are, the copy summed) into the same card folder. A third side,
# for the record, runs that program renaming its copies unflushed (the
# plain floor, which does less than the charge) on the pieces the floor
# fetched. The three take turns, the order turned
# round every round, each on a fresh card and PC folder after a sync, with
# the data set warm in the page cache for all. curl fetching the same
# pieces is timed once after the rounds for scale only (a program under
# Wine cannot use it), and so is the reference built for the host. Prints
# the
# best and the median of each, their ratios and the ratios round by round
# (the aims against the flushing floor, the plain floor's for the record),
# with the machine's load. What it downloads and writes is removed at the
# end; OV_BENCH_KEEP=1 keeps it.
# Usage: bench/mapcharge_bench.sh [megabytes=300] [rounds=3]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/common.sh"

megabytes=${1:-300}
rounds=${2:-3}
letter=l
work="$OV_BUILD/bench-mapcharge"
card="$(ov_card_folder "$letter")"

echo "mapcharge_bench: unlike a real run, the charge runs inside OvMapDemo (no core process),"
echo "  without the two 2 s pauses between its phases, without the line-speed test (a saved"
echo "  line speed stands in; the server's threshold is still asked), answering yes to every"
echo "  question, against the stand-in on 127.0.0.1, onto a card that is a folder of this disk"
echo "  (L:, ${card#"$OV_ROOT"/}; the flush of each copy before its rename reaches this disk, not a"
echo "  card), with settings and downloads of its own under ${work#"$OV_ROOT"/}."

bench_prepare "$@"
ov_install_checker
# The data set, the downloads, the bare loop's and curl's pieces and the
# card's data; the figures stay.
bench_cleanup() {
  [ "${OV_BENCH_KEEP:-0}" != 1 ] || { echo "kept (OV_BENCH_KEEP=1): $work, $card"; return 0; }
  local used
  used=$(du -smc "$work"/data "$work"/download "$work"/fetched "$work"/curl "$work"/temp \
    "$work"/root "$card" 2>/dev/null | tail -1 | cut -f1 || true)
  rm -rf "$work"/data "$work"/download "$work"/fetched "$work"/curl "$work"/temp "$work"/root \
    "$work"/zlib_floor "$work"/requests.txt
  find "$card" -mindepth 1 -maxdepth 1 ! -name '.windows-*' -exec rm -rf {} +
  echo "cleaned up: $used MB (the data set, downloads and settings in ${work#"$OV_ROOT"/}, card L:)"
}
bench_start_wine bench_cleanup
ov_start_standin

data="$work/data"
rm -rf "$work"
mkdir -p "$data"
echo "preparing a data set of $megabytes MB"
$WINE64 "$OV_BUILD/x86_64/bench/OvTransferBench.exe" prepare "$(winepath_of "$data")" \
  "$megabytes" </dev/null | tr -d '\r' >"$work/manifest.txt"
base=$($WINE64 "$OV_BUILD/x86_64/tools/mapdemo/OvMapDemo.exe" serve "$data" \
  "$(winepath_of "$work/Connection.info")" </dev/null | tr -d '\r' | sed -n 's/^base //p')
export OV_CONNECTION_INFO="$(winepath_of "$work/Connection.info")"

# A card whose map is older than the data set, and a PC that has nothing yet.
fresh_card_and_pc() {
  find "$card" -mindepth 1 -maxdepth 1 ! -name '.windows-*' -exec rm -rf {} +
  $WINE64 "$OV_BUILD/x86_64/tools/cardmaker/OvCardMaker.exe" "${letter^^}:" \
    --device DIRU0000000001 --pairing 1 --ccid 00120034 --model 9 --format 01000000 --link \
    --record 10000001:01000000:2010:0:\\PC\\PROGRAM --record 30020001:02000000:2012:0 \
    </dev/null >/dev/null
  rm -rf "$work/root" "$work/download"
  mkdir -p "$work/root" "$work/download"
  export OV_DATA_ROOT="$(winepath_of "$work/root")"
  export OV_DOWNLOAD_FOLDER="$(winepath_of "$work/download")"
  # What the other side wrote reaches the disk before this side starts.
  sync
}

# The floor's download: the bare WinHTTP loop making every request the
# charge made in its last run (the stand-in's log of it: the threshold, the
# list, the image's address, the image, every piece, the completion notice,
# each with the form body the charge sent), once, one after another, a
# session of its own for each (through one kept session, as the charge has
# it, the loop costs the same within the noise under Wine; Wine keeps one
# pool of connections for the process either way), the image and the
# pieces into the folder the reference reads. Its "bare-download" part is
# the requests from the image's address on, which the charge's download
# figure times.
server="${base%/mapfiles/}"
control="${server%/t/*}/_control/${server##*/t/}"
requests="$work/requests.txt"
fetch_bare() {
  rm -rf "$work/fetched"
  mkdir -p "$work/fetched"
  $WINE64 "$OV_BUILD/x86_64/bench/OvHttpBench.exe" replay "$server" \
    "$(winepath_of "$requests")" "$(winepath_of "$work/fetched")" </dev/null |
    tr -d '\r' >>"$times"
}
# The requests of the charge that just ran, from the stand-in's log (those
# after the first $logged of it): "<mark> <method> <path>[?query] <body>",
# marked "d" from the request for the image's address on.
take_requests() {
  curl -sf "$control/log" | awk -F'\t' -v skip="$logged" '
    $1 == "method" { method = $3 }
    $1 == "path" { path = $3 }
    $1 == "query" { query = $3 }
    $1 == "body" { body = $3 }
    $1 == "end" && ++seen > skip {
      if (path ~ /GetConfUrl/) marked = 1
      print (marked ? "d" : "-"), method, path (query == "" ? "" : "?" query), body
    }' >"$requests"
  [ -s "$requests" ] || { echo "no requests logged for the charge"; exit 1; }
}
# curl, for scale: the same pieces, one after another.
fetch_curl() {
  local mode name pieces piece
  rm -rf "$work/curl"
  while read -r mode name pieces; do
    for piece in $pieces; do
      mkdir -p "$work/curl/$(dirname "$piece")"
      curl -sf -o "$work/curl/$piece" "$base$piece"
    done
  done <"$work/manifest.txt"
  rm -rf "$work/curl"
}

source "$here/reference.sh"
source "$here/rounds.sh"
reference_build "$work"

unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
times="$work/times.txt"
: >"$times"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The stand-in and the reference read the data set from the page cache.
bench_warm "$data"

charge() {
  fresh_card_and_pc
  logged=$(curl -sf "$control/log" | grep -c '^end' || true)
  $WINE64 "$OV_BUILD/x86_64/tools/mapdemo/OvMapDemo.exe" run "${letter^^}" </dev/null |
    tr -d '\r' >"$work/charge.txt"
  grep -q '^result 0x02000000$' "$work/charge.txt" || { echo "the map charge failed"; exit 1; }
  grep -v '^result ' "$work/charge.txt" >>"$times"
  take_requests
}
# The floor's card check: the charge checks the card before it asks the
# server anything, by running the system's disk checker on it and waiting
# for its end (the Wine prefix holds a checker of the tests that checks
# nothing); the platform can do that no faster than by starting the same
# checker with the same command line and waiting for it (OvHttpBench check).
check_bare() {
  $WINE64 "$OV_BUILD/x86_64/bench/OvHttpBench.exe" check "${letter^^}" </dev/null |
    tr -d '\r' >>"$times"
}
reference() {
  fresh_card_and_pc
  check_bare
  fetch_bare
  reference_transfer "$times" zlib "$work/fetched" "$work/manifest.txt" "$card" "$work/temp"
}
# The transfer's reference renaming its copies unflushed, as it did before
# the charge flushed them, on the pieces the floor fetched last (in a
# round that goes the other way round, those of the round before: the
# same pieces); for the record.
reference_plain() {
  fresh_card_and_pc
  reference_transfer "$times" zlib-plain "$work/fetched" "$work/manifest.txt" "$card" \
    "$work/temp" --plain
}
bench_rounds "$rounds" charge reference reference_plain
# The reference's build for the host, once, for scale.
find "$card" -mindepth 1 -maxdepth 1 ! -name '.windows-*' -exec rm -rf {} +
sync
reference_transfer_host "$times" zlib-host "$work/fetched" "$work/manifest.txt" "$card" "$work/temp"
rm -rf "$work/fetched"
bench_time "$times" curl fetch_curl
# What a user waits for: the charge as timed here and the two pauses of
# 2 s between its phases that the run leaves out. Still left out: the
# line-speed test (a timed download from the servers' speed page, whose
# length is the user's line's, not ours) and the core's start.
awk '$1 == "charge" { print "charge_waited", $2 + 4000 }' "$times" >"$work/waited.txt"
cat "$work/waited.txt" >>"$times"

echo "a whole map charge of a $megabytes MB data set from the stand-in onto a card folder"
echo "  (machine load before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores):"
bench_summary "$times"
label="charge / (card check + bare WinHTTP loop + zlib reference, flushed; the aim)"
bench_ratio "$times" "$label" charge check+bare+zlib 1.15
bench_round_ratio "$times" "$label" charge check+bare+zlib 1.15
label="charge / (card check + bare WinHTTP loop + plain zlib reference, unflushed; for the record)"
bench_ratio "$times" "$label" charge check+bare+zlib-plain
bench_round_ratio "$times" "$label" charge check+bare+zlib-plain
bench_ratio "$times" "charge / (bare WinHTTP loop + zlib reference), no card check in the floor" \
  charge bare+zlib
bench_ratio "$times" "the charge's card scan / the checker run bare" scan check
bench_ratio "$times" "what a user waits (with the two 2 s pauses) / floor" charge_waited \
  check+bare+zlib
bench_ratio "$times" "download / its part of the bare WinHTTP loop" download bare-download
bench_round_ratio "$times" "download / its part of the bare WinHTTP loop" download bare-download
bench_ratio "$times" "transfer / zlib reference (flushed)" transfer zlib 1.2
bench_round_ratio "$times" "transfer / zlib reference (flushed)" transfer zlib 1.2
bench_ratio "$times" "transfer / plain zlib reference (unflushed; for the record)" transfer \
  zlib-plain
bench_round_ratio "$times" "transfer / plain zlib reference (unflushed; for the record)" transfer \
  zlib-plain
bench_ratio "$times" "bare WinHTTP loop (every request) / curl (the pieces alone; scale only)" bare curl
bench_ratio "$times" "zlib reference under Wine / its build for the host (scale only)" zlib zlib-host

# What the download does around each piece, step by step, on the smallest
# piece of the data set but one (microseconds per time, three runs of a
# hundred times each).
steps_piece=$(awk '{ for (i = 3; i <= NF; i++) print $i }' "$work/manifest.txt" | grep small | head -1)
steps="$work/steps.txt"
: >"$steps"
for _ in 1 2 3; do
  $WINE64 "$OV_BUILD/x86_64/tools/mapdemo/OvMapDemo.exe" steps "$base" "$steps_piece" \
    "$(winepath_of "$work/temp/steps")" 100 </dev/null | tr -d '\r' |
    awk '$1 == "step" && NF == 3 { print $2, $3 }' >>"$steps"
done
echo "per piece, step by step (${steps_piece##*/}, microseconds, load $(bench_load)):"
bench_summary "$steps" | sed 's/ ms,/ us,/; s/ ms$/ us/'
rm -rf "$work/temp/steps"
