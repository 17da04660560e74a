# One line per failed ctest test of a log written with --output-on-failure:
# its name and the first lines that say why (a gtest failure, a sanitizer's
# summary, a crash; for a program run whole also the names of its tests that
# failed), shortened, so that the end of CI's output says it.
function flush() {
  if (name != "") { line = name ": " (why == "" ? state : why); print substr(line, 1, 300) }
  name = ""; why = ""; state = ""; test = ""; told = ""
}
# The test a failure fell in, the first time it is told.
function intest() {
  if (test == "" || test == told) return ""
  told = test
  return test ": "
}
/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
  flush()
  if ($0 ~ /\*\*\*|Failed|Timeout|Exception/ && $0 !~ / Passed |\*\*\*Skipped|Not Run \(Disabled\)/) {
    name = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name); sub(/ +#.*$/, "", name); sub(/ \.\.\..*$/, "", name); sub(/ \.+.*$/, "", name)
    state = $0; sub(/^.*\*\*\*/, "", state); sub(/ +[0-9.]+ sec.*$/, "", state)
    taking = 0
  }
  next
}
/^ +Start +[0-9]+: / { next }
name != "" {
  # A program run whole: its failures are named by the test they fell in.
  if (name ~ /\.whole$/ && $0 ~ /^\[ RUN      \] /) { test = $4; next }
  if ($0 ~ /: Failure$/) { f = $0; sub(/^.*\//, "", f); sub(/: Failure$/, "", f); f = intest() f; why = why (why == "" ? "" : " | ") f; taking = 4; next }
  if ($0 ~ /^SUMMARY: |Segmentation fault|terminate called|Aborted|Subprocess aborted|^Fatal/) { why = why (why == "" ? "" : " | ") intest() $0; next }
  if (taking > 0 && $0 !~ /^\[/) { g = $0; gsub(/^ +/, "", g); why = why " " g; taking--; next }
}
END { flush() }
