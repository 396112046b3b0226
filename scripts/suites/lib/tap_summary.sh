# Sourced by the suites that run node's test runner: reads the summary of a
# TAP log and prints the suite's last line, "suite: P passed, F failed".
# Skipped, todo and cancelled tests count as failed: a test that did not run
# proved nothing. Usage: tap_summary LOG EXIT_CODE; returns 0 when nothing failed.
tap_summary() {
  local log=$1 rc=$2 passed failed skipped todo cancelled
  tap_field() { grep -E "^# $1 [0-9]+" "$log" | tail -1 | awk '{print $3}'; }
  passed=$(tap_field pass); failed=$(tap_field fail); skipped=$(tap_field skipped); todo=$(tap_field todo); cancelled=$(tap_field cancelled)
  passed=${passed:-0}; failed=${failed:-0}; skipped=${skipped:-0}; todo=${todo:-0}; cancelled=${cancelled:-0}
  if [ $((skipped + todo + cancelled)) -gt 0 ]; then
    echo "suite: ${skipped} skipped, ${todo} todo and ${cancelled} cancelled tests count as failed:"
    grep -E '^\s*(not )?ok [0-9]+ .*# (SKIP|TODO)' "$log" | sed 's/^ */  /'
  fi
  failed=$((failed + skipped + todo + cancelled))
  if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  echo "suite: ${passed} passed, ${failed} failed"
  [ "$failed" -eq 0 ]
}
