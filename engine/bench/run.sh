#!/usr/bin/env bash
# Engine bench: our engine and Debian's restic side by side on the same
# deterministic ~1 GiB data set, in one run: first backup, incremental backup
# after a 1 % change, full restore, repository size. Prints every figure and
# the ratio. Not run by the tests.
#
#   engine/bench/run.sh [BIN_DIR] [WORK_DIR]
#
# BIN_DIR holds the engine as "kopia" (default: build-engine-rel/bin, an
# optimised build); WORK_DIR (default /tmp/zelvora-bench) gets the data set,
# both repositories and the restores, and is reused for the data set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${1:-$root/build-engine-rel/bin}
work=${2:-/tmp/zelvora-bench}
engine=$bin/kopia
[ -x "$engine" ] || { echo "bench: $engine not found (build an optimised tree first)"; exit 1; }
command -v restic >/dev/null || { echo "bench: restic is not installed"; exit 1; }

data=$work/data
rm -rf "$work/ours" "$work/restic" "$work/restore-ours" "$work/restore-restic" "$work/data-run"
mkdir -p "$work"
if [ ! -f "$work/.data-complete" ]; then
  rm -rf "$data"
  echo "bench: generating the data set in $data ..."
  python3 "$here/make_dataset.py" "$data"
  touch "$work/.data-complete"
fi
# The change is applied to a copy, so the original set is reused next time.
cp -a "$data" "$work/data-run"
set_dir=$work/data-run
size=$(du -sb "$set_dir" | cut -f1)
files=$(find "$set_dir" -type f | wc -l)

export KOPIA_PASSWORD="bench parola"
export RESTIC_PASSWORD="bench parola"
export RESTIC_CACHE_DIR=$work/restic-cache
export GOMAXPROCS=2
cfg=$work/ours.config
rm -rf "$RESTIC_CACHE_DIR" "$cfg"

# timed NAME command...: sets NAME (wall seconds) and NAME_cpu (user + system
# seconds). On a shared machine the CPU figure is the steadier one.
timed() {
  local out=$work/time.txt
  /usr/bin/time -o "$out" -f "%e %U %S" "${@:2}" >/dev/null
  read -r wall user sys <"$out"
  eval "$1=$wall"
  eval "$1_cpu=$(python3 -c "print(f'{$user + $sys:.2f}')")"
}

"$engine" --config-file "$cfg" repository create filesystem --path="$work/ours" >/dev/null
restic init --repo "$work/restic" >/dev/null 2>&1

timed ours_first "$engine" --config-file "$cfg" snapshot create "$set_dir" --no-progress
timed restic_first restic --repo "$work/restic" backup --quiet "$set_dir"

python3 "$here/make_dataset.py" "$set_dir" --change
timed ours_incr "$engine" --config-file "$cfg" snapshot create "$set_dir" --no-progress
timed restic_incr restic --repo "$work/restic" backup --quiet "$set_dir"

ours_id=$("$engine" --config-file "$cfg" snapshot list --json | python3 -c 'import json,sys; print(json.load(sys.stdin)[-1]["id"])')
timed ours_restore "$engine" --config-file "$cfg" snapshot restore "$ours_id" "$work/restore-ours" --no-progress
timed restic_restore restic --repo "$work/restic" restore latest --target "$work/restore-restic" --quiet

ours_size=$(du -sb "$work/ours" | cut -f1)
restic_size=$(du -sb "$work/restic" | cut -f1)

# Both restores must equal the changed set.
diff -r "$set_dir" "$work/restore-ours" >/dev/null && ours_ok=identical || ours_ok=DIFFERENT
diff -r "$set_dir" "$work/restore-restic/$set_dir" >/dev/null && restic_ok=identical || restic_ok=DIFFERENT

ratio() { python3 -c "print(f'{$1 / $2:.2f}x')"; }
mb() { python3 -c "print(f'{$1 / 1e6:.0f} MB')"; }
echo
echo "Data set: $(mb "$size") in $files files; machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) (shared: wall figures are noisy)"
printf '%-34s %12s %12s %14s\n' "measure" "zelvora" "restic" "restic/zelvora"
row() { # label name
  local o=ours_$2 r=restic_$2 oc=ours_$2_cpu rc=restic_$2_cpu
  printf '%-34s %11ss %11ss %14s\n' "$1 (wall)" "${!o}" "${!r}" "$(ratio "${!r}" "${!o}")"
  printf '%-34s %11ss %11ss %14s\n' "$1 (cpu)" "${!oc}" "${!rc}" "$(ratio "${!rc}" "${!oc}")"
}
row "first backup" first
row "backup after a 1 % change" incr
row "full restore" restore
printf '%-34s %12s %12s %14s\n' "repository size" "$(mb "$ours_size")" "$(mb "$restic_size")" "$(ratio "$restic_size" "$ours_size")"
printf '%-34s %12s %12s\n' "restore equals the source" "$ours_ok" "$restic_ok"
