#!/usr/bin/env bash
# Runs of tools/test, tools/run and the benchmarks started at the same moment
# on one machine must each get a screen of their own: on a shared screen one
# run's windows take the focus and the pointer from the other's, and the run
# that ends first takes the screen from under the other. Starts several
# displays at once, as such runs do, and checks that no two share one.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=lib.sh
source "$here/lib.sh"

starts="${1:-6}"
out="$(mktemp -d)"
servers=()
finish() {
  [ ${#servers[@]} -gt 0 ] && kill "${servers[@]}" 2>/dev/null
  wait
  rm -rf "$out"
}
trap finish EXIT
# Each start reports its display and its server on one pipe (a line is
# written whole) and keeps its server until it is ended here.
mkfifo "$out/reports"
exec 3<>"$out/reports"
for _ in $(seq 1 "$starts"); do
  (
    if ov_start_display; then
      echo "$DISPLAY $OV_XVFB_PID" >&3
      wait "$OV_XVFB_PID" 2>/dev/null || true
    else
      echo "none -" >&3
    fi
  ) &
done
displays=()
for _ in $(seq 1 "$starts"); do
  read -r -t 60 display server <&3 || { echo "test_display: a start did not report" >&2; exit 1; }
  displays+=("$display")
  [ "$server" != "-" ] && servers+=("$server")
done
echo "displays: ${displays[*]}"
if printf '%s\n' "${displays[@]}" | grep -qx none; then
  echo "test_display: a display did not start" >&2
  exit 1
fi
distinct="$(printf '%s\n' "${displays[@]}" | sort -u | wc -l)"
if [ "$distinct" -ne "$starts" ]; then
  echo "test_display: $starts starts got $distinct displays" >&2
  exit 1
fi
