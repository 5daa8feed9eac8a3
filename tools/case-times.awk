# Merges the cases' times: the first file holds "Suite.Case milliseconds"
# lines of earlier runs, the second is ctest's LastTest.log, whose gtest
# lines ("[       OK ] Suite.Case (12 ms)", "[  FAILED  ] ...") give this
# run's times, which replace the earlier ones. Prints the merged list.
FILENAME == ARGV[1] { if (NF == 2) ms[$1] = $2; next }
{ sub(/\r$/, "") }
/^\[       OK \] |^\[  FAILED  \] / && / \([0-9]+ ms\)$/ {
  name = $0
  sub(/^\[[^]]*\] /, "", name)
  sub(/[ ,].*/, "", name)
  time = $0
  sub(/.*\(/, "", time)
  sub(/ ms\)$/, "", time)
  if (name ~ /\./) ms[name] = time
}
END { for (name in ms) print name, ms[name] }
