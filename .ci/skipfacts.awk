# The fact each skipped test stands for: read with the list of skip reasons
# (.ci/skips.list) first, then a stage's skipped tests ("name<TAB>reason"
# lines); prints "fact<TAB>name<TAB>reason", the fact "?" for a reason no
# row knows. Files are told apart by name, not by line counts: an empty
# list must not pass for the skips.
BEGIN { FS = "\t"; list = ARGV[1]; here = list; sub(/[^\/]*$/, "", here) }
FILENAME == list {
  if ($0 ~ /^[ \t]*(#|$)/) next
  pattern = $2
  if (pattern ~ /^@/) {
    file = here substr(pattern, 2)
    pattern = ""
    if ((getline pattern < file) <= 0) pattern = "^$ never"
    close(file)
  }
  n++; fact[n] = $1; re[n] = pattern
  next
}
{
  name = $1; reason = $0; sub(/^[^\t]*\t/, "", reason)
  found = "?"
  for (i = 1; i <= n; i++)
    if (reason ~ re[i]) { found = fact[i]; break }
  print found "\t" name "\t" reason
}
