#!/usr/bin/env bash
# Throughput of GET /v1/backup-jobs (the demo account's six jobs, first page)
# on loopback: seeds a throw-away demo database, serves it on a free port,
# signs in and runs wrk against the list. Prints wrk's figures; not a test.
#   service/bench/backup_jobs_load.sh [BIN_DIR] [SECONDS] [CONNECTIONS]
set -euo pipefail
bin="${1:-build/bin}"
seconds="${2:-10}"
connections="${3:-32}"
command -v wrk >/dev/null || { echo "backup_jobs_load: wrk is not installed"; exit 1; }

dir=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

"$bin/zelvora-service" seed-demo --db "$dir/service.db" --password bench-password-1 >/dev/null
# Request logging off: one line per request would dominate. The service
# prints the address it bound (port 0: a free one) whatever the log level.
SPDLOG_LEVEL=warn "$bin/zelvora-service" serve --db "$dir/service.db" \
  --listen 127.0.0.1:0 >"$dir/log" 2>&1 &
pid=$!
url=""
for _ in $(seq 100); do
  url=$(sed -nE 's/^service listening url=([^ ]+).*/\1/p' "$dir/log")
  [ -n "$url" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$url" ] || { echo "backup_jobs_load: the service did not start"; cat "$dir/log"; exit 1; }

token=$(curl -s -X POST "$url/auth/login" -H 'Content-Type: application/json' \
  -d '{"email":"demo@zelvora.test","password":"bench-password-1"}' |
  sed -nE 's/.*"access_token":"([^"]+)".*/\1/p')
[ -n "$token" ] || { echo "backup_jobs_load: sign-in failed"; exit 1; }

echo "GET $url/backup-jobs, $connections connections, ${seconds}s:"
wrk -t2 -c"$connections" -d"${seconds}s" --latency -H "Authorization: Bearer $token" "$url/backup-jobs"
