# The reference of the map data's rebuild and transfer, shared by
# transfer_bench.sh and mapcharge_bench.sh: zlib_floor.cpp does the work in
# one process over zlib (no process per file and step, no GNU gzip, which
# unpacked the same files 7 to 25 % slower than zlib), with the transfer's
# own CRC-16 code. The floor is its Windows build (OvZlibFloor.exe, built
# with the bench programs) under Wine, where the charge runs too; its build
# for the host, made here with the host's compiler, is timed for scale only
# (no Windows program gets below the cost of Wine's own calls). Each prints
# "floor <ms>", the time of its work without its process's start. It
# flushes each card copy's data before the copy takes its name, as the
# transfer does; the plain floor (--plain) renames without the flush, for
# the record.
# Sourced, not run.
_reference_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
_reference_floor=""

# reference_build FOLDER: builds the host's reference program into FOLDER.
reference_build() {
  _reference_floor="$1/zlib_floor"
  c++ -O2 -std=c++17 -I "$_reference_here/../foundation" -o "$_reference_floor" \
    "$_reference_here/zlib_floor.cpp" "$_reference_here/../foundation/OstrovelleLite/NPCrcCalc.cpp" -lz
}

# reference_transfer TIMES NAME PIECES MANIFEST CARD TEMP [--plain]: each
# file of the manifest ("<mode> <name> <piece> ..." with piece paths below
# PIECES) joined from its pieces (and unpacked for mode gzip) with its
# CRC-16 summed on the way, copied into CARD/BENCH through a temporary name
# (flushed before the rename unless --plain) and its copy read there for
# its CRC-16, by the Windows build under Wine; appends "NAME <ms>" to TIMES.
reference_transfer() {
  local ms
  ms=$($WINE64 "$OV_BUILD/x86_64/bench/OvZlibFloor.exe" ${7:+"$7"} "$(winepath_of "$4")" \
    "$(winepath_of "$3")" "$(winepath_of "$5")" "$(winepath_of "$6")" </dev/null |
    tr -d '\r' | sed -n 's/^floor //p')
  [ -n "$ms" ] || { echo "the reference failed"; return 1; }
  echo "$2 $ms" >>"$1"
}

# reference_transfer_host TIMES NAME PIECES MANIFEST CARD TEMP [--plain]:
# the same by the host's build (reference_build), for scale.
reference_transfer_host() {
  local ms
  ms=$("$_reference_floor" ${7:+"$7"} "$4" "$3" "$5" "$6" | sed -n 's/^floor //p')
  [ -n "$ms" ] || { echo "the host's reference failed"; return 1; }
  echo "$2 $ms" >>"$1"
}
