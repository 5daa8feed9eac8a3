# Reads ctest's LastTest.log and prints, for every case that failed, the
# first lines that say why. A ctest test runs the cases of a suite (or of a
# part of one) in one process, so the cases are told apart by gtest's own
# lines: each failed case by its name and the ctest test it ran in, with
# gtest's failure lines and the two after each, a crash report; a case that
# never finished (the process crashed, ran out of time or was ended from
# outside) with its last line of output. Then wine-run's status line and,
# where no case failed or was left unfinished, the test's last line. At
# most 6 lines a case.
/^[0-9]+\/[0-9]+ Testing: / {
  test = $3; open_case = ""; failed = 0; n = 0; tn = 0; after = 0; last = ""; output = 0; next
}
/^Test Passed\./ { test = ""; next }
/^Test Failed\.|^Test time-out|^Test Timeout/ {
  if (test == "") next
  if (open_case != "") {
    report(open_case, "did not finish; its last line: " substr(last, 1, 120))
  } else if (failed == 0) {
    print "  " test ":"
    print "    (no failing case; its last line: " substr(last, 1, 120) ")"
  }
  for (i = 1; i <= tn; i++) print "    " tkept[i]
  test = ""
  next
}
test == "" { next }
/^Output:/ { output = 1; next }
output == 0 { next }
{
  line = $0
  sub(/\r$/, "", line)
  if (line != "" && line !~ /^<end of output>$|^Test time = |^-+$|^wine-run: /) last = line
}
line ~ /^\[ RUN      \] / { open_case = substr(line, 14); n = 0; after = 0; next }
# The lines that close a case; the summary's FAILED lines come when no case
# is open.
line ~ /^\[       OK \] |^\[  SKIPPED \] / && open_case != "" { open_case = ""; n = 0; next }
line ~ /^\[  FAILED  \] / && open_case != "" {
  report(open_case, "")
  failed++
  open_case = ""
  n = 0
  next
}
{
  if (line ~ /^wine-run: /) {
    if (tn < 3) tkept[++tn] = substr(line, 1, 160)
    next
  }
  if (after > 0) { keep(line); after--; next }
  if (line ~ /: Failure$/ || line ~ /unhandled exception|abort\(\)/) {
    keep(line)
    if (line ~ /: Failure$/) after = 2
  }
}
function keep(text) {
  if (n < 6) kept[++n] = substr(text, 1, 160)
}
function report(name, why,   i) {
  print "  " name " (in " test "):"
  if (why != "") print "    (" why ")"
  for (i = 1; i <= n; i++) print "    " kept[i]
}
