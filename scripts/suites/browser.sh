#!/usr/bin/env bash
# Browser flows: Debian's Chromium (playwright-core) against the desktop
# program's browser mode and the development service, from build-test/bin.
# Last line: "suite: P passed, F failed".
set -uo pipefail
cd "$(dirname "$0")/../../e2e"
root=$(cd .. && pwd)
export ZELVORA_BIN_DIR="${ZELVORA_BIN_DIR:-$root/build-test/bin}"

for program in zelvora-service zelvora-desktop; do
  if [ ! -x "$ZELVORA_BIN_DIR/$program" ]; then
    echo "browser: $ZELVORA_BIN_DIR/$program is missing (build the test tree first)"
    echo "suite: 0 passed, 1 failed"
    exit 1
  fi
done
if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund --loglevel=error || { echo "suite: 0 passed, 1 failed"; exit 1; }
fi

log="$root/build-test/browser-tests.tap"
mkdir -p "$(dirname "$log")"
node --test --test-concurrency=1 --test-reporter=tap browser/ | tee "$log"
rc=${PIPESTATUS[0]}
passed=$(grep -E '^# pass [0-9]+' "$log" | tail -1 | awk '{print $3}')
failed=$(grep -E '^# fail [0-9]+' "$log" | tail -1 | awk '{print $3}')
passed=${passed:-0}
failed=${failed:-0}
cancelled=$(grep -E '^# cancelled [0-9]+' "$log" | tail -1 | awk '{print $3}')
failed=$((failed + ${cancelled:-0}))
if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
echo "suite: ${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
