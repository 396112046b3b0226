#!/usr/bin/env bash
# Engine bench: our engine and Debian's restic side by side on the same
# deterministic office-shaped data set, in one run: first backup, three
# backups after a 1 % change each, full restore, forgetting the older half of
# the snapshots and reclaiming their space, and the repository size. Every
# step's wall and CPU time and peak memory (RSS) is printed with the ratio
# against restic. Not run by the tests.
#
#   engine/bench/run.sh [BIN_DIR] [WORK_DIR]
#
# BIN_DIR holds the engine as "kopia" (default: build-engine-rel/bin, an
# optimised build); WORK_DIR (default /tmp/zelvora-bench) gets the data set,
# both repositories and the restores, and is reused for the data set.
# ZELVORA_BENCH_SCALE=N (default 1) uses N sets of ~1 GiB (in WORK_DIR/data-xN),
# to see how time and memory grow with the data; ZELVORA_BENCH_ONLY=first
# stops after the first backups.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${1:-$root/build-engine-rel/bin}
work=${2:-/tmp/zelvora-bench}
scale=${ZELVORA_BENCH_SCALE:-1}
only=${ZELVORA_BENCH_ONLY:-all}
engine=$bin/kopia
[ -x "$engine" ] || { echo "bench: $engine not found (build an optimised tree first)"; exit 1; }
command -v restic >/dev/null || { echo "bench: restic is not installed"; exit 1; }

if [ "$scale" = 1 ]; then data=$work/data; marker=$work/.data-complete; else data=$work/data-x$scale; marker=$work/.data-x$scale-complete; fi
rm -rf "$work/ours" "$work/restic" "$work/restore-ours" "$work/restore-restic" "$work/data-run"
mkdir -p "$work"
if [ ! -f "$marker" ]; then
  rm -rf "$data"
  echo "bench: generating the data set in $data ..."
  if [ "$scale" = 1 ]; then python3 "$here/make_dataset.py" "$data"; else python3 "$here/make_dataset.py" "$data" --scale "$scale"; fi
  touch "$marker"
fi
# The changes are applied to a copy, so the original set is reused next time.
if [ "$only" = first ]; then
  set_dir=$data
else
  cp -a "$data" "$work/data-run"
  set_dir=$work/data-run
fi
size=$(du -sb "$set_dir" | cut -f1)
files=$(find "$set_dir" -type f | wc -l)

export KOPIA_PASSWORD="bench parola"
export RESTIC_PASSWORD="bench parola"
export RESTIC_CACHE_DIR=$work/restic-cache
export GOMAXPROCS=2
cfg=$work/ours.config
rm -rf "$RESTIC_CACHE_DIR" "$cfg"

# timed NAME command...: sets NAME (wall seconds), NAME_cpu (user + system
# seconds) and NAME_rss (peak resident memory, MB). On a shared machine the
# CPU figure is the steadier one.
timed() {
  local out=$work/time.txt
  /usr/bin/time -o "$out" -f "%e %U %S %M" "${@:2}" >/dev/null
  read -r wall user sys rss <"$out"
  eval "$1=$wall"
  eval "$1_cpu=$(python3 -c "print(f'{$user + $sys:.2f}')")"
  eval "$1_rss=$(python3 -c "print(f'{$rss / 1024:.0f}')")"
}
change() { python3 "$here/make_dataset.py" "$set_dir" --change "$1"; }

"$engine" --config-file "$cfg" repository create filesystem --path="$work/ours" >/dev/null
restic init --repo "$work/restic" >/dev/null 2>&1

timed ours_first "$engine" --config-file "$cfg" snapshot create "$set_dir" --no-progress
timed restic_first restic --repo "$work/restic" backup --quiet "$set_dir"
ours_size_first=$(du -sb "$work/ours" | cut -f1)
restic_size_first=$(du -sb "$work/restic" | cut -f1)

ratio() { python3 -c "print(f'{$1 / $2:.2f}x')"; }
mb() { python3 -c "print(f'{$1 / 1e6:.0f} MB')"; }
header() {
  echo
  echo "Data set: $(mb "$size") in $files files; machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) (shared: wall figures are noisy)"
  printf '%-40s %12s %12s %16s\n' "measure" "zelvora" "restic" "ratio"
}
row() { # label name: times (restic/zelvora: above 1 means we are faster) and peak memory (zelvora/restic)
  local o=ours_$2 r=restic_$2 oc=ours_$2_cpu rc=restic_$2_cpu orss=ours_$2_rss rrss=restic_$2_rss
  printf '%-40s %11ss %11ss %16s\n' "$1 (wall)" "${!o}" "${!r}" "$(ratio "${!r}" "${!o}") faster"
  printf '%-40s %11ss %11ss %16s\n' "$1 (cpu)" "${!oc}" "${!rc}" "$(ratio "${!rc}" "${!oc}") less"
  printf '%-40s %9s MB %9s MB %16s\n' "$1 (peak memory)" "${!orss}" "${!rrss}" "$(ratio "${!orss}" "${!rrss}") of it"
}
size_row() { printf '%-40s %12s %12s %16s\n' "$1" "$(mb "$2")" "$(mb "$3")" "$(ratio "$2" "$3") of it"; }

if [ "$only" = first ]; then
  header
  row "first backup" first
  size_row "repository size after it" "$ours_size_first" "$restic_size_first"
  exit 0
fi

change 1
timed ours_incr "$engine" --config-file "$cfg" snapshot create "$set_dir" --no-progress
timed restic_incr restic --repo "$work/restic" backup --quiet "$set_dir"
# Two more days, so that there is an older half to forget.
for n in 2 3; do
  change "$n"
  "$engine" --config-file "$cfg" snapshot create "$set_dir" --no-progress >/dev/null
  restic --repo "$work/restic" backup --quiet "$set_dir" >/dev/null
done

ours_id=$("$engine" --config-file "$cfg" snapshot list --json | python3 -c 'import json,sys; print(json.load(sys.stdin)[-1]["id"])')
timed ours_restore "$engine" --config-file "$cfg" snapshot restore "$ours_id" "$work/restore-ours" --no-progress
timed restic_restore restic --repo "$work/restic" restore latest --target "$work/restore-restic" --quiet

ours_size=$(du -sb "$work/ours" | cut -f1)
restic_size=$(du -sb "$work/restic" | cut -f1)

# Both restores must equal the changed set.
diff -r "$set_dir" "$work/restore-ours" >/dev/null && ours_ok=identical || ours_ok=DIFFERENT
diff -r "$set_dir" "$work/restore-restic/$set_dir" >/dev/null && restic_ok=identical || restic_ok=DIFFERENT
rm -rf "$work/restore-ours" "$work/restore-restic"

# Forget the older half (first backup and first change), then reclaim.
ours_old=$("$engine" --config-file "$cfg" snapshot list --json | python3 -c 'import json,sys; print(" ".join(s["id"] for s in json.load(sys.stdin)[:2]))')
restic_old=$(restic --repo "$work/restic" snapshots --json | python3 -c 'import json,sys; s=sorted(json.load(sys.stdin), key=lambda x: x["time"]); print(" ".join(x["short_id"] for x in s[:2]))')
# shellcheck disable=SC2086
"$engine" --config-file "$cfg" snapshot delete $ours_old >/dev/null
timed ours_maint "$engine" --config-file "$cfg" maintenance run --full --safety=none
# shellcheck disable=SC2086
timed restic_maint restic --repo "$work/restic" forget --prune --quiet $restic_old
ours_after=$(du -sb "$work/ours" | cut -f1)
restic_after=$(du -sb "$work/restic" | cut -f1)
ours_kept=$("$engine" --config-file "$cfg" snapshot list --json | python3 -c 'import json,sys; print(json.load(sys.stdin)[-1]["id"])')
"$engine" --config-file "$cfg" snapshot restore "$ours_kept" "$work/restore-ours" --no-progress >/dev/null
diff -r "$set_dir" "$work/restore-ours" >/dev/null && ours_kept_ok=identical || ours_kept_ok=DIFFERENT
rm -rf "$work/restore-ours"

header
row "first backup" first
row "backup after a 1 % change" incr
row "full restore" restore
row "forget half + maintenance (prune)" maint
size_row "repository size after the first backup" "$ours_size_first" "$restic_size_first"
size_row "repository size (4 snapshots)" "$ours_size" "$restic_size"
size_row "space reclaimed by the maintenance" "$((ours_size - ours_after))" "$((restic_size - restic_after))"
size_row "repository size after it" "$ours_after" "$restic_after"
printf '%-40s %12s %12s\n' "restore equals the source" "$ours_ok" "$restic_ok"
printf '%-40s %12s\n' "after maintenance, latest restores" "$ours_kept_ok"
