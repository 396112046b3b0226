#!/usr/bin/env bash
# Browsing bench: how long the engine takes to look into a large snapshot
# without restoring it. A generated office-shaped set (one folder of 10 000
# invoices beside 100 000 files in client folders) is backed up once; then
# ls of the big folder (whole and one page), find of one name and of a
# pattern among all files, diff of two snapshots after a one-file change, and
# the restore of that one file are each run a few times and the median wall
# time, CPU time and peak memory printed. Every figure includes starting the
# program and opening the repository (deriving the key from the password,
# loading the index), printed first as the floor. Not run by the tests.
#
#   engine/bench/browse.sh [BIN_DIR] [WORK_DIR]
#
# BIN_DIR holds the engine as "kopia" (default: build/bin, the optimised
# tree); WORK_DIR (default /tmp/zelvora-browse-bench) gets the data set, the
# repository and the restores, and is reused for the data set.
# ZELVORA_BENCH_RUNS=N (default 5) runs per measure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${1:-$root/build/bin}
work=${2:-/tmp/zelvora-browse-bench}
runs=${ZELVORA_BENCH_RUNS:-5}
engine=$bin/kopia
[ -x "$engine" ] || { echo "bench: $engine not found (build an optimised tree first)"; exit 1; }

data=$work/data
marker=$work/.data-complete
big="Büyük klasör"
mkdir -p "$work"
if [ ! -f "$marker" ]; then
  rm -rf "$data"
  echo "bench: generating the data set in $data ..."
  python3 - "$data" "$big" <<'EOF'
import os, sys
data, big = sys.argv[1], sys.argv[2]
def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
os.makedirs(os.path.join(data, big))
for i in range(10000):
    write(os.path.join(data, big, "fatura-%05d.xml" % i), '<fatura no="%d"/>\n' % i)
# 100 000 files: 200 clients, 5 years, 100 files a year.
for c in range(200):
    for y in range(2020, 2025):
        folder = os.path.join(data, "Müşteriler", "Müşteri %03d" % c, str(y))
        os.makedirs(folder)
        for n in range(100):
            write(os.path.join(folder, "belge-%02d-%03d.pdf" % (n % 12 + 1, n)), "%d %d %d\n" % (c, y, n))
write(os.path.join(data, "Müşteriler", "Müşteri 137", "2024", "e-defter-2024-03.zip"), "mart e-defteri\n")
EOF
  touch "$marker"
fi
files=$(find "$data" -type f | wc -l)
big_entries=$(find "$data/$big" -mindepth 1 -maxdepth 1 | wc -l)

export KOPIA_PASSWORD="bench parola"
cfg=$work/bench.config
rm -rf "$work/repo" "$work/restore" "$cfg" "$work/data-run"
cp -a "$data" "$work/data-run"
src=$work/data-run
kopia=("$engine" --config-file "$cfg")
k() { "${kopia[@]}" "$@"; }
k repository create filesystem --path="$work/repo" >/dev/null

# measure LABEL command...: runs it $runs times and prints the median wall
# and CPU seconds and the largest peak resident memory.
measure() {
  local label=$1 out=$work/time.txt
  shift
  local walls=() cpus=() rss=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -o "$out" -f "%e %U %S %M" "$@" >/dev/null
    read -r wall user sys peak <"$out"
    walls+=("$wall")
    cpus+=("$(python3 -c "print(f'{$user + $sys:.2f}')")")
    [ "$peak" -gt "$rss" ] && rss=$peak
  done
  local mw mc
  mw=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  mc=$(printf '%s\n' "${cpus[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  printf '%-52s %9ss %9ss %8s MB\n' "$label" "$mw" "$mc" "$((rss / 1024))"
}

start=$(date +%s.%N)
id1=$(k snapshot create "$src" --no-progress --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["id"])')
backup=$(python3 -c "print(f'{$(date +%s.%N) - $start:.1f}')")
echo "bir gün sonra" >"$src/Müşteriler/Müşteri 042/2023/belge-05-016.pdf"
id2=$(k snapshot create "$src" --no-progress --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["id"])')

# The figures are only worth printing if the commands answer what they should.
listed=$(k ls "$id1/$big" --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["entries"]))')
found=$(k find "$id1" "E-DEFTER-2024-03" --json | python3 -c 'import json,sys; print(" ".join(m["path"] for m in json.load(sys.stdin)["matches"]))')
changed=$(k diff "$id1" "$id2" --json | python3 -c 'import json,sys; print(" ".join(c["change"] + " " + c["path"] for c in json.load(sys.stdin)["changes"]))')
[ "$listed" = "$big_entries" ] || { echo "bench: ls listed $listed of $big_entries entries"; exit 1; }
[ "$found" = "Müşteriler/Müşteri 137/2024/e-defter-2024-03.zip" ] || { echo "bench: find gave '$found'"; exit 1; }
[ "$changed" = "changed Müşteriler/Müşteri 042/2023/belge-05-016.pdf" ] || { echo "bench: diff gave '$changed'"; exit 1; }

echo
echo "Data set: $files files ($big_entries in \"$big\"); first backup ${backup}s; $runs runs per measure, medians"
echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) (shared: wall figures are noisy)"
printf '%-52s %10s %10s %11s\n' "measure" "wall" "cpu" "peak mem"
measure "open the repository: key and index (snapshot list)" "${kopia[@]}" snapshot list --json
measure "ls of the 10 000-entry folder --json" "${kopia[@]}" ls "$id1/$big" --json
measure "ls of it, one page (--offset=5000 --limit=100)" "${kopia[@]}" ls "$id1/$big" --offset=5000 --limit=100 --json
measure "ls of a folder three levels down" "${kopia[@]}" ls "$id1/Müşteriler/Müşteri 137/2024" --json
measure "find one name among all $files files" "${kopia[@]}" find "$id1" "e-defter-2024-03" --json
measure "find *.zip among them, no limit" "${kopia[@]}" find "$id1" "*.zip" --limit=0 --json
measure "find a name in one client's folder" "${kopia[@]}" find "$id1/Müşteriler/Müşteri 137" "e-defter" --json
measure "diff of two snapshots, one file changed" "${kopia[@]}" diff "$id1" "$id2" --json
# A fresh target each run: a file already in place would not be written again.
# shellcheck disable=SC2016
measure "restore that one file" bash -c 'rm -rf "$0"; "$1" --config-file "$2" snapshot restore "$3" "$0" --no-progress' \
  "$work/restore/belge.pdf" "$engine" "$cfg" "$id2/Müşteriler/Müşteri 042/2023/belge-05-016.pdf"
rm -rf "$work/restore" "$work/data-run"
