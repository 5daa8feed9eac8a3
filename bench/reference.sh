# The reference of the map data's rebuild and transfer, shared by
# transfer_bench.sh and mapcharge_bench.sh: zlib_floor.cpp, built here with
# the host's compiler, does the work in one process over zlib (no process
# per file and step, no GNU gzip, which unpacked the same files 7 to 25 %
# slower than zlib), with the transfer's own CRC-16 code built for the host.
# Sourced, not run.
_reference_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
_reference_floor=""

# reference_build FOLDER: builds the reference program into FOLDER.
reference_build() {
  _reference_floor="$1/zlib_floor"
  c++ -O2 -std=c++17 -I "$_reference_here/../foundation" -o "$_reference_floor" \
    "$_reference_here/zlib_floor.cpp" "$_reference_here/../foundation/OstrovelleLite/NPCrcCalc.cpp" -lz
}

# reference_transfer PIECES MANIFEST CARD TEMP: each file of the manifest
# ("<mode> <name> <piece> ..." with piece paths below PIECES) joined from its
# pieces (and unpacked for mode gzip) with its CRC-16 summed on the way,
# copied into CARD/BENCH through a temporary name and its copy read there for
# its CRC-16.
reference_transfer() {
  "$_reference_floor" "$2" "$1" "$3" "$4"
}
