#!/usr/bin/env python3
"""Writes the tile files of the image-tile tests, in plain Python.

grid TILES IMAGE W H D NS NT NR BYTES HEADER SEED
    A random image of (W*NS) x (H*NT) x (D*NR) texels of BYTES bytes,
    written row by row (s fastest, then t, then r) to IMAGE, and cut into
    NS x NT x NR tiles of W x H x D texels that go to TILES one after
    another (s fastest, then t, then r) behind HEADER random bytes.

sparse TILES TILE W H D BYTES HEADER INDEX SEED
    One random tile of W x H x D texels written to TILE, and to TILES as
    tile number INDEX of a file of such tiles behind a HEADER-byte header;
    everything before it is a hole.
"""
import random
import sys


def grid(tiles, image, w, h, d, ns, nt, nr, nbytes, header, seed):
    rng = random.Random(seed)
    width, height, depth = w * ns, h * nt, d * nr
    img = rng.randbytes(width * height * depth * nbytes)
    with open(image, "wb") as f:
        f.write(img)
    row = w * nbytes
    with open(tiles, "wb") as f:
        f.write(rng.randbytes(header))
        for fr in range(nr):
            for ft in range(nt):
                for fs in range(ns):
                    for z in range(d):
                        for y in range(h):
                            at = (((fr * d + z) * height + ft * h + y) * width + fs * w) * nbytes
                            f.write(img[at:at + row])


def sparse(tiles, tile, w, h, d, nbytes, header, index, seed):
    rng = random.Random(seed)
    size = w * h * d * nbytes
    data = rng.randbytes(size)
    with open(tile, "wb") as f:
        f.write(data)
    with open(tiles, "wb") as f:
        f.seek(header + index * size)
        f.write(data)


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "grid":
        grid(args[0], args[1], *[int(a) for a in args[2:]])
    elif mode == "sparse":
        sparse(args[0], args[1], *[int(a) for a in args[2:]])
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
