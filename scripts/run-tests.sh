#!/usr/bin/env bash
# Runs a test build's ctest once. A failed test is run a second time only when its own
# output shows the one fault that is not the test's doing: every test in it passed, and then
# LeakSanitizer's exit scan faulted while the GL driver's worker threads wound down
# ("Tracer caught signal 11"). Any other failure fails the run at once; the names of the
# tests that were retried are printed at the end, whatever the outcome.
#   scripts/run-tests.sh <build folder> <jobs> [further ctest options, e.g. -R <pattern>]
set -uo pipefail
dir=${1:?build folder}
jobs=${2:-4}
shift 2 || shift $#
cd "$dir" || exit 1
log=Testing/Temporary/LastTest.log
failedList=Testing/Temporary/LastTestsFailed.log

ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
status=$?
[ "$status" -eq 0 ] && exit 0
if [ ! -s "$failedList" ]; then
  echo "run-tests: ctest failed ($status) without naming a failed test" >&2
  exit "$status"
fi

# The output ctest kept for one test: from its "Test:" header to its end-time line.
output_of() {
  awk -v name="$1" '
    $0 ~ /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); inside = ($0 == name); next }
    inside && $0 == "\"" name "\" end time:" { inside = 0 }
    inside && index($0, "\"" name "\" end time:") == 1 { inside = 0 }
    inside { print }' "$log"
}

retry=() other=()
while IFS= read -r line; do
  name=${line#*:}
  out=$(output_of "$name")
  if grep -q "Tracer caught signal 11" <<<"$out" && grep -q "^\[  PASSED  \]" <<<"$out" &&
    ! grep -q "^\[  FAILED  \]" <<<"$out" && ! grep -qE "ERROR: (Address|Leak)Sanitizer|: runtime error:" <<<"$out"; then
    retry+=("$line")
  else
    other+=("$name")
  fi
done <"$failedList"

if [ "${#other[@]}" -gt 0 ]; then
  printf 'run-tests: failed: %s\n' "${other[@]}" >&2
  [ "${#retry[@]}" -gt 0 ] && printf 'run-tests: not retried (leak-scan fault at exit): %s\n' "${retry[@]#*:}" >&2
  exit 1
fi

# Only the tests that met the exit-scan fault, each once more.
printf '%s\n' "${retry[@]}" >"$failedList"
echo "run-tests: running again after the leak checker's exit-scan fault: ${retry[*]#*:}"
ctest --output-on-failure --rerun-failed -j "$jobs"
status=$?
printf 'run-tests: retried after the exit-scan fault: %s\n' "${retry[@]#*:}"
exit "$status"
