#!/usr/bin/env bash
# Offsite bench: the engine bench's data set (~1 GiB, make_dataset.py) backed
# up to a local repository, synced to the loopback S3 server
# (scripts/s3-server.mjs), synced again with nothing new, synced to a second
# prefix at a send limit (--max-upload-speed; LIMIT_MBPS megabits a second,
# default 200, so the figure shows the limit holding), then connected
# from the S3 copy as a new device and restored from it (and, to compare,
# restored from the local repository). Prints each step's
# wall and CPU time, peak memory and throughput. Not run by the tests.
#
#   engine/bench/sync.sh [BIN_DIR] [WORK_DIR]
#
# BIN_DIR holds the engine as "kopia" (default: build/bin, the optimised
# product tree); WORK_DIR (default /tmp/zelvora-bench) gets the data set (shared
# with run.sh), the repository, the server's objects and the restore.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${1:-$root/build/bin}
work=${2:-/tmp/zelvora-bench}
engine=$bin/kopia
[ -x "$engine" ] || { echo "bench: $engine not found (build the optimised tree first)"; exit 1; }
[ -d "$root/web/node_modules/@20minutes/s3rver" ] || { echo "bench: run scripts/install-deps first (the S3 server)"; exit 1; }

data=$work/data
mkdir -p "$work"
if [ ! -f "$work/.data-complete" ]; then
  rm -rf "$data"
  echo "bench: generating the data set in $data ..."
  python3 "$here/make_dataset.py" "$data"
  touch "$work/.data-complete"
fi
rm -rf "$work/sync-local" "$work/sync-s3" "$work/sync-restore" "$work/sync-restore-local" "$work/sync-"*.config
mkdir -p "$work/sync-s3"
size=$(du -sb "$data" | cut -f1)
files=$(find "$data" -type f | wc -l)

ZELVORA_S3_ACCESS_KEY=bench ZELVORA_S3_SECRET_KEY=bench-secret \
  node --openssl-legacy-provider "$root/scripts/s3-server.mjs" --dir="$work/sync-s3" --bucket=bench \
  >"$work/s3-server.out" 2>"$work/s3-server.err" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q port "$work/s3-server.out" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || { cat "$work/s3-server.err"; exit 1; }
  sleep 0.1
done
port=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['port'])" "$work/s3-server.out")

export KOPIA_PASSWORD="bench parola"
export AWS_SECRET_ACCESS_KEY=bench-secret
s3=(s3 --bucket=bench --endpoint="127.0.0.1:$port" --access-key=bench --disable-tls --prefix=ofis/)
local_cfg=$work/sync-local.config
device_cfg=$work/sync-device.config

timed() {  # NAME command...: NAME, NAME_cpu, NAME_rss
  local out=$work/time.txt
  /usr/bin/time -o "$out" -f "%e %U %S %M" "${@:2}" >/dev/null
  read -r wall user sys rss <"$out"
  eval "$1=$wall"
  eval "$1_cpu=$(python3 -c "print(f'{$user + $sys:.2f}')")"
  eval "$1_rss=$(python3 -c "print(f'{$rss / 1024:.0f}')")"
}

"$engine" --config-file "$local_cfg" repository create filesystem --path="$work/sync-local" >/dev/null
timed backup "$engine" --config-file "$local_cfg" snapshot create "$data" --no-progress
repo_size=$(du -sb "$work/sync-local" | cut -f1)
timed sync "$engine" --config-file "$local_cfg" repository sync-to "${s3[@]}" --no-progress
timed resync "$engine" --config-file "$local_cfg" repository sync-to "${s3[@]}" --no-progress
timed check "$engine" --config-file "$local_cfg" repository verify-target "${s3[@]}"
limit_mbps=${LIMIT_MBPS:-200}
limit_bytes=$(python3 -c "print(round($limit_mbps * 125000))")
s3_limited=(s3 --bucket=bench --endpoint="127.0.0.1:$port" --access-key=bench --disable-tls --prefix=ofis-limited/)
timed limited "$engine" --config-file "$local_cfg" repository sync-to "${s3_limited[@]}" --no-progress \
  --max-upload-speed="$limit_bytes"
"$engine" --config-file "$device_cfg" repository connect "${s3[@]}" >/dev/null
id=$("$engine" --config-file "$device_cfg" snapshot list --json | python3 -c "import json,sys; print(json.load(sys.stdin)[0]['id'])")
timed restore "$engine" --config-file "$device_cfg" snapshot restore "$id" "$work/sync-restore" --no-progress
rm -rf "$work/sync-restore-local"
timed local_restore "$engine" --config-file "$local_cfg" snapshot restore "$id" "$work/sync-restore-local" --no-progress
rm -rf "$work/sync-restore-local"
diff -r "$data" "$work/sync-restore" >/dev/null && same=yes || same=NO

rate() { python3 -c "print(f'{$1 / 1e6 / max($2, 0.001):.1f} MB/s')"; }
echo
echo "Data set: $(python3 -c "print(f'{$size / 1e6:.0f} MB')") in $files files; repository $(python3 -c "print(f'{$repo_size / 1e6:.0f} MB')");" \
  "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) (shared: wall figures are noisy)"
printf '%-44s %9s %9s %9s %14s\n' "step" "wall s" "cpu s" "RSS MB" "throughput"
printf '%-44s %9s %9s %9s %14s\n' "backup to the local repository" "$backup" "$backup_cpu" "$backup_rss" "$(rate "$size" "$backup")"
printf '%-44s %9s %9s %9s %14s\n' "sync-to S3 (everything new)" "$sync" "$sync_cpu" "$sync_rss" "$(rate "$repo_size" "$sync")"
printf '%-44s %9s %9s %9s %14s\n' "sync-to S3 at $limit_mbps Mbps ($(python3 -c "print(f'{$limit_bytes / 1e6:.1f}')") MB/s)" "$limited" "$limited_cpu" "$limited_rss" "$(rate "$repo_size" "$limited")"
printf '%-44s %9s %9s %9s %14s\n' "sync-to S3 again (nothing new)" "$resync" "$resync_cpu" "$resync_rss" "-"
printf '%-44s %9s %9s %9s %14s\n' "verify-target" "$check" "$check_cpu" "$check_rss" "-"
printf '%-44s %9s %9s %9s %14s\n' "restore from S3 on a new device" "$restore" "$restore_cpu" "$restore_rss" "$(rate "$size" "$restore")"
printf '%-44s %9s %9s %9s %14s\n' "restore from the local repository (compare)" "$local_restore" "$local_restore_cpu" "$local_restore_rss" "$(rate "$size" "$local_restore")"
echo "restored tree identical to the data set: $same"
