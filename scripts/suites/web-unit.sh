#!/usr/bin/env bash
# The page's type check and build, and its unit tests (Vitest in jsdom).
# Last line: "suite: P passed, F failed"; skipped and todo tests count as failed.
set -uo pipefail
cd "$(dirname "$0")/../../web"
root=$(cd .. && pwd)
out="$root/build-test/web-unit"
mkdir -p "$out"

if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund --loglevel=error || { echo "suite: 0 passed, 1 failed"; exit 1; }
fi

passed=0
failed=0
# Type check and build (into the build tree, not web/dist), then check the
# page against what the shell embeds.
if npm run --silent build -- --outDir "$out/dist" --emptyOutDir --logLevel warn && node scripts/check_dist.mjs "$out/dist"; then
  passed=$((passed + 1))
else
  echo "web-unit: type check, build or the built page failed"; failed=$((failed + 1))
fi

rm -f "$out/vitest.json"
npx vitest run --reporter=default --reporter=json --outputFile="$out/vitest.json"
rc=$?
if [ -f "$out/vitest.json" ]; then
  read -r p f < <(node -e '
    const r = require(process.argv[1]);
    // A skipped or todo test proved nothing: it counts as failed.
    const idle = r.numPendingTests + r.numTodoTests;
    if (idle > 0) console.error(`web-unit: ${idle} skipped or todo tests count as failed`);
    // A test file that failed to load has no failed test of its own.
    const broken = r.testResults.filter((file) => file.status === "failed" && file.assertionResults.every((a) => a.status !== "failed")).length;
    if (broken > 0) console.error(`web-unit: ${broken} test files failed outside their tests`);
    const none = r.numTotalTests === 0 ? 1 : 0;
    if (none) console.error("web-unit: vitest found no tests");
    console.log(r.numPassedTests, r.numFailedTests + idle + broken + none);
  ' "$out/vitest.json")
  # An unreadable report counts as one failure.
  passed=$((passed + ${p:-0})); failed=$((failed + ${f:-1}))
fi
# Whatever the report says, vitest's own verdict counts.
if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then
  echo "web-unit: vitest exited with $rc"
  failed=1
fi
echo "suite: ${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ]
