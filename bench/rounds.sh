# Alternating rounds and their summary, shared by the benchmark scripts.
# Sourced, not run.
#
# A single round swings with the page cache and whatever else the machine
# does; the sides of a comparison therefore take turns, round after round,
# and the summary gives each side's best and median.

# The best and the median of the figures v[name, 1..n[name]], for awk.
_bench_stats='
function best_of(name,   k, b) {
  b = v[name, 1]; for (k = 2; k <= n[name]; k++) if (v[name, k] < b) b = v[name, k]
  return b
}
function median_of(name,   k, j, t, m, a) {
  m = n[name]; for (k = 1; k <= m; k++) a[k] = v[name, k]
  for (k = 2; k <= m; k++) { t = a[k]; for (j = k - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
  return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
}'

# bench_now_ms: the wall clock in milliseconds.
bench_now_ms() { date +%s%3N; }

# bench_time TIMES NAME COMMAND...: runs the command and appends
# "NAME <milliseconds>" to the file TIMES (its variables prefixed, as
# bench_rounds' are: the command sees them).
bench_time() {
  local _time_file=$1 _time_name=$2 _time_start
  shift 2
  _time_start=$(bench_now_ms)
  "$@"
  echo "$_time_name $(( $(bench_now_ms) - _time_start ))" >>"$_time_file"
}

# bench_rounds ROUNDS STEP...: runs the steps (shell commands, usually
# functions that call bench_time or append their own "name ms" lines) one
# after another, ROUNDS times over, so that every side sees every state of
# the machine; even rounds run them in the reverse order, so that no side
# always goes first (or always follows the same other side). BENCH_ROUND
# holds the round's number (1..ROUNDS).
# Its own variables bear a prefix: a local is seen by the steps it calls,
# and one named like a script's global (a local "steps" once sent the
# music bench's step figures into ./step_round) would hide that global.
bench_rounds() {
  local _rounds_count=$1 _rounds_i
  shift
  local _rounds_steps=("$@")
  for BENCH_ROUND in $(seq 1 "$_rounds_count"); do
    if ((BENCH_ROUND % 2)); then
      echo "round $BENCH_ROUND of $_rounds_count: ${_rounds_steps[*]}"
      for ((_rounds_i = 0; _rounds_i < ${#_rounds_steps[@]}; _rounds_i++)); do
        ${_rounds_steps[_rounds_i]}
      done
    else
      echo "round $BENCH_ROUND of $_rounds_count, turned round"
      for ((_rounds_i = ${#_rounds_steps[@]} - 1; _rounds_i >= 0; _rounds_i--)); do
        ${_rounds_steps[_rounds_i]}
      done
    fi
  done
}

# bench_summary TIMES: one line per name in TIMES ("name ms" lines, names
# in their first order): rounds, best and median in milliseconds.
bench_summary() {
  awk '
    { if (!($1 in n)) order[++names] = $1; v[$1, ++n[$1]] = $2 }
    END {
      for (i = 1; i <= names; i++) {
        name = order[i]
        printf "  %-22s %d rounds, best %8.0f ms, median %8.0f ms\n", name, n[name],
               best_of(name), median_of(name)
      }
    }
'"$_bench_stats" "$1"
}

# bench_ratio TIMES LABEL NUMERATOR DENOMINATOR [AIM]: the ratio of the
# medians (and of the bests) of two names, or of two sums of names written
# "a+b". AIM, when given, is printed beside it.
bench_ratio() {
  awk -v label="$2" -v top="$3" -v bottom="$4" -v aim="${5:-}" '
    { v[$1, ++n[$1]] = $2 }
    END {
      mt = sum(top, "median"); mb = sum(bottom, "median")
      bt = sum(top, "best"); bb = sum(bottom, "best")
      if (mb <= 0 || bb <= 0) { printf "  %s: no figures\n", label; exit }
      printf "  %s: median %.3f, best %.3f%s\n", label, mt / mb, bt / bb,
             aim == "" ? "" : " (aim: at most " aim ")"
    }
    function sum(names, what,   parts, k, s, c) {
      c = split(names, parts, "+"); s = 0
      for (k = 1; k <= c; k++) s += (what == "best" ? best_of(parts[k]) : median_of(parts[k]))
      return s
    }
'"$_bench_stats" "$1"
}

# bench_round_ratio TIMES LABEL NUMERATOR DENOMINATOR [AIM]: the ratio of
# the two names (or sums of names written "a+b") round by round (the n-th
# figure of one over the n-th of the other: the two sides of a round saw the
# same machine), and the median and the best of those ratios.
bench_round_ratio() {
  awk -v label="$2" -v top="$3" -v bottom="$4" -v aim="${5:-}" '
    BEGIN { ct = split(top, tp, "+"); cb = split(bottom, bp, "+")
            for (k = 1; k <= ct; k++) ist[tp[k]] = 1
            for (k = 1; k <= cb; k++) isb[bp[k]] = 1 }
    { seen[$1]++ }
    ($1 in ist) { t[$1, seen[$1]] = $2 }
    ($1 in isb) { b[$1, seen[$1]] = $2 }
    END {
      m = 1e9
      for (k = 1; k <= ct; k++) if (seen[tp[k]] < m) m = seen[tp[k]]
      for (k = 1; k <= cb; k++) if (seen[bp[k]] < m) m = seen[bp[k]]
      for (r = 1; r <= m; r++) {
        st = 0; sb = 0
        for (k = 1; k <= ct; k++) st += t[tp[k], r]
        for (k = 1; k <= cb; k++) sb += b[bp[k], r]
        if (sb > 0) { v["r", ++n["r"]] = st / sb; s = s sprintf(" %.2f", st / sb) }
      }
      if (!n["r"]) { printf "  %s, round by round: no figures\n", label; exit }
      printf "  %s, round by round:%s; median %.3f, best %.3f%s\n", label, s,
             median_of("r"), best_of("r"), aim == "" ? "" : " (aim: at most " aim ")"
    }
'"$_bench_stats" "$1"
}

# bench_warm FOLDER: reads every file below FOLDER once, so that the first
# timed side does not pay for the disk and the others profit from its reads.
bench_warm() { find "$1" -type f -print0 | xargs -0 -r cat >/dev/null; }

# bench_load: the machine's load (one-minute average of the run queue) and
# its cores, for the figures printed beside it.
bench_load() { echo "$(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores"; }
