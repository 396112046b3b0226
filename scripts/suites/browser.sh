#!/usr/bin/env bash
# Browser flows: Debian's Chromium (playwright-core) against the desktop
# program's browser mode and the development service, from build-test/bin.
# Last line: "suite: P passed, F failed"; skipped and todo tests count as failed.
set -uo pipefail
. "$(dirname "$0")/lib/tap_summary.sh"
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
# Every flow has a limit of its own; a test file as a whole stops after 30
# minutes (node's --test-timeout bounds each file), so a hang fails the file.
node --test --test-concurrency=1 --test-timeout=1800000 --test-reporter=tap browser/ | tee "$log"
rc=${PIPESTATUS[0]}
tap_summary "$log" "$rc"
