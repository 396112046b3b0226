#!/usr/bin/env bash
# The C++ tests (GoogleTest binaries, the real service, the real engine) and
# the build's own checks, through ctest in build-test/.
# Last line: "suite: P passed, F failed". Only a test that ran and passed
# counts as passed: a skipped test (GoogleTest's skip is ctest's skip, see
# cmake/Zelvora.cmake), one ctest could not run and one that timed out count
# as failed, and each is named.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

if [ ! -f build-test/CTestTestfile.cmake ]; then
  echo "ctest: build-test/ is not configured (cmake --preset test)"
  echo "suite: 0 passed, 1 failed"
  exit 1
fi

junit="$root/build-test/ctest-junit.xml"
rm -f "$junit"
ctest --preset test -j2 --output-junit "$junit"
rc=$?

if [ ! -s "$junit" ]; then
  echo "ctest: no results were written (ctest exited with $rc)"
  echo "suite: 0 passed, 1 failed"
  exit 1
fi
# One <testcase ... status="run|fail|notrun|disabled"> per test; a failure or
# a skip adds a child element after it.
total=$(grep -c '<testcase ' "$junit")
passed=$(grep -c '<testcase .* status="run"' "$junit")
failed=$((total - passed))
if [ "$failed" -gt 0 ]; then
  echo "ctest: tests that did not pass (a skip counts as a failure):"
  grep -E '<testcase ' "$junit" | grep -v 'status="run"' |
    sed -E 's/.*name="([^"]*)".*status="([^"]*)".*/  \1 (\2)/'
fi
if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
echo "suite: ${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
