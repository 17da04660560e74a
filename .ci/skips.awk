# The skipped tests of one ctest run, one "name<TAB>reason" a line. Read
# with two files: ctest's output (its list of the tests that did not run)
# and its LastTest.log (every test's whole output), where GoogleTest names
# each skipped test after the message GTEST_SKIP gave; a program run whole
# names the tests inside it, prefixed with the program. The files are told
# apart by name: an empty first file must not make the second one the first.
BEGIN { first = ARGV[1] }
FILENAME == first {
  if ($0 ~ /^The following tests did not run:/) { listing = 1; next }
  if (listing && $0 ~ /^[ \t]*[0-9]+ - .* \([A-Za-z ]+\)[ \t]*$/) {
    line = $0; sub(/^[ \t]*[0-9]+ - /, "", line)
    why = line; sub(/^.* \(/, "", why); sub(/\)[ \t]*$/, "", why)
    sub(/ \([A-Za-z ]+\)[ \t]*$/, "", line)
    didnot[line] = why
    next
  }
  listing = 0
  next
}
/^[0-9]+\/[0-9]+ Testing: / {
  # The whole name: a parameterised test's carries "  # GetParam() = ...".
  test = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", test); sub(/[ \t\r]+$/, "", test)
  program = test; sub(/\..*$/, "", program)
  inskip = 0
  next
}
/: Skipped$/ { inskip = 1; reason = ""; next }
/^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
  name = program "." $4
  seen[name] = 1
  if (test != "") seen[test] = 1
  print name "\t" (reason == "" ? "(no reason given)" : reason)
  inskip = 0
  next
}
inskip && reason == "" && $0 !~ /^[ \t]*$/ { reason = $0; next }
END {
  # ctest's own skips (a skip return code, a disabled test) have no
  # GoogleTest line: their reason is ctest's word.
  for (t in didnot)
    if (!(t in seen)) print t "\tctest: " didnot[t]
}
