#!/usr/bin/env python3
"""Writes the engine bench's deterministic data set (about 1 GiB) and its 1 % change.

  make_dataset.py DIR          the full set: thousands of small files, large
                               random files, compressible text, duplicates
  make_dataset.py DIR --change [N]
                               about 1 % of the bytes changed in place, added
                               or removed (deterministic as well; N, default
                               1, picks which change, so changes can follow
                               one another)
  make_dataset.py DIR --scale N
                               N sets of about 1 GiB each, in DIR/part-1 …
                               DIR/part-N, each with its own content
"""
import os
import random
import sys

MiB = 1024 * 1024
WORDS = ("mükellef beyanname KDV muhtasar fatura irsaliye cari hesap bakiye tahsilat ödeme "
         "stok depo kasa banka çek senet bordro SGK prim vergi tevkifat dönem yevmiye kebir "
         "mizan bilanço gelir gider amortisman").split()


def text_block(rng, size):
    lines = []
    total = 0
    while total < size:
        line = "%08d;%s;%s;%d.%02d TL;%s\n" % (
            rng.randrange(10**8), rng.choice(WORDS), rng.choice(WORDS),
            rng.randrange(100000), rng.randrange(100), " ".join(rng.choices(WORDS, k=6)))
        lines.append(line)
        total += len(line.encode())
    return "".join(lines).encode()[:size]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make(root, seed=20261216):
    rng = random.Random(seed)
    # 4000 small files, 1–16 KiB, half text, half binary, 40 per folder.
    for i in range(4000):
        size = rng.randrange(1024, 16 * 1024)
        data = text_block(rng, size) if i % 2 == 0 else rng.randbytes(size)
        write(os.path.join(root, "small", "klasör %03d" % (i // 40), "belge %04d.dat" % i), data)
    # Large random files: 5 × 80 MiB.
    for i in range(5):
        write(os.path.join(root, "large", "arşiv %d.bak" % i), rng.randbytes(80 * MiB))
    # Compressible text: 24 × 12 MiB (a 1 MiB block varied per file).
    for i in range(24):
        block = text_block(rng, MiB)
        parts = [block[j:] + block[:j] for j in range(0, 12 * 40000, 40000)]
        write(os.path.join(root, "text", "defter %02d.csv" % i), b"".join(parts)[:12 * MiB])
    # Duplicates: two large files and six text files copied elsewhere.
    for i in range(2):
        with open(os.path.join(root, "large", "arşiv %d.bak" % i), "rb") as f:
            write(os.path.join(root, "copies", "arşiv %d kopya.bak" % i), f.read())
    for i in range(6):
        with open(os.path.join(root, "text", "defter %02d.csv" % i), "rb") as f:
            write(os.path.join(root, "copies", "defter %02d kopya.csv" % i), f.read())


def change(root, n=1):
    rng = random.Random(7 if n == 1 else 7000 + n)
    # 1 MiB rewritten in the middle of each large file (5 MiB), 2 MiB appended
    # to one text file, 100 small files rewritten, one new 3 MiB file, one
    # file removed: about 1 % of the set.
    for i in range(5):
        path = os.path.join(root, "large", "arşiv %d.bak" % i)
        with open(path, "r+b") as f:
            f.seek(40 * MiB + i * 12345)
            f.write(rng.randbytes(MiB))
    with open(os.path.join(root, "text", "defter 03.csv"), "ab") as f:
        f.write(text_block(rng, 2 * MiB))
    for i in range(0, 4000, 40):
        path = os.path.join(root, "small", "klasör %03d" % (i // 40), "belge %04d.dat" % i)
        write(path, text_block(rng, rng.randrange(1024, 16 * 1024)))
    write(os.path.join(root, "new", "yeni dosya %d.bin" % n if n > 1 else "yeni dosya.bin"), rng.randbytes(3 * MiB))
    gone = os.path.join(root, "small", "klasör 099", "belge %04d.dat" % (4000 - n))
    if os.path.exists(gone):
        os.remove(gone)


if __name__ == "__main__":
    if len(sys.argv) in (3, 4) and sys.argv[2] == "--change":
        change(sys.argv[1], int(sys.argv[3]) if len(sys.argv) == 4 else 1)
    elif len(sys.argv) == 4 and sys.argv[2] == "--scale":
        for part in range(1, int(sys.argv[3]) + 1):
            make(os.path.join(sys.argv[1], "part-%d" % part), 20261216 + part)
    elif len(sys.argv) == 2:
        make(sys.argv[1])
    else:
        sys.exit(__doc__)
