#!/usr/bin/env bash
# The desktop window under Xvfb: WebKitWebDriver (webkit2gtk-driver) starts
# build-test/bin/zelvora-desktop --automation and webdriverio drives it.
# Screenshots go to build-test/window/. Last line: "suite: P passed, F
# failed"; skipped and todo tests count as failed.
set -uo pipefail
. "$(dirname "$0")/lib/tap_summary.sh"
cd "$(dirname "$0")/../../e2e"
root=$(cd .. && pwd)
export ZELVORA_BIN_DIR="${ZELVORA_BIN_DIR:-$root/build-test/bin}"
export ZELVORA_WINDOW_ARTIFACTS="${ZELVORA_WINDOW_ARTIFACTS:-$root/build-test/window}"

for need in "$ZELVORA_BIN_DIR/zelvora-desktop" /usr/bin/WebKitWebDriver /usr/bin/xvfb-run /usr/bin/xwd /usr/bin/xwdtopnm /usr/bin/pnmtopng; do
  if [ ! -x "$need" ]; then
    echo "window: $need is missing"
    echo "suite: 0 passed, 1 failed"
    exit 1
  fi
done
if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund --loglevel=error || { echo "suite: 0 passed, 1 failed"; exit 1; }
fi

mkdir -p "$ZELVORA_WINDOW_ARTIFACTS"
log="$ZELVORA_WINDOW_ARTIFACTS/window-tests.tap"
# Its own X server (-a picks a free display); no window manager, so the
# minimum size is the program's own doing.
xvfb-run -a -s "-screen 0 1920x1080x24" \
  node --test --test-concurrency=1 --test-timeout=180000 --test-reporter=tap window/ | tee "$log"
rc=${PIPESTATUS[0]}
tap_summary "$log" "$rc"
