# The reference of the map data's rebuild and transfer, shared by
# transfer_bench.sh and mapcharge_bench.sh: zlib_floor.c, built here with
# the host's compiler, does the work in one process over zlib (no process
# per file and step, no GNU gzip, which unpacked the same files 7 to 25 %
# slower than zlib). Sourced, not run.
_reference_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
_reference_floor=""

# reference_build FOLDER: builds the reference program into FOLDER.
reference_build() {
  _reference_floor="$1/zlib_floor"
  cc -O2 -o "$_reference_floor" "$_reference_here/zlib_floor.c" -lz
}

# reference_transfer PIECES MANIFEST CARD TEMP: each file of the manifest
# ("<mode> <name> <piece> ..." with piece paths below PIECES) joined from its
# pieces (and unpacked for mode gzip), copied into CARD/BENCH and compared
# there.
reference_transfer() {
  "$_reference_floor" "$2" "$1" "$3" "$4"
}
