"""Clip-ring oracle (numpy): the virtual clip-texture parameters of a ring
and the texture-space radius of a sphere or a box, written from the
formulas, not from the library.

Input lines (whitespace separated), one answer line each:
  P N Cs I F M H Ri Ro b offLo offHi effLo effHi minLo minHi maxLo maxHi
    -> "P offset effective minLOD maxLOD", or "P none" when refused
  S sA sB sC sD tA tB tC tD cx cy cz r s t   -> "S radius"
  B sA sB sC sD tA tB tC tD x0 y0 z0 x1 y1 z1 s t   -> "B radius"
  R L Cs I M offLo offHi effLo effHi minLo minHi maxLo maxHi
    sA sB sC sD tA tB tC tD x0 y0 z0 x1 y1 z1 cs ct fudge
    -> the outer radius and what a ring geode's cull applies:
       "R radius offset effective minLOD maxLOD"
"""
import math
import sys

import numpy as np


def sphere_radius(S, T, c, r, st):
    """Half-size of the square centred on st holding the sphere's image:
    the image of the sphere under a linear map is an interval around the
    map of its centre, of half-width r times the gradient's length."""
    S = np.asarray(S, np.float64)
    T = np.asarray(T, np.float64)
    c = np.asarray(c, np.float64)
    half = []
    for plane, at in ((S, st[0]), (T, st[1])):
        mid = plane[:3] @ c + plane[3]
        reach = r * np.linalg.norm(plane[:3])
        lo, hi = mid - reach, mid + reach
        half.append(max(abs(hi - at), abs(at - lo)))
    return max(half)


def box_radius(S, T, lo, hi, st):
    lo = np.asarray(lo, np.float64)
    hi = np.asarray(hi, np.float64)
    return sphere_radius(S, T, (lo + hi) / 2, float(np.float32(np.linalg.norm(hi - lo) / 2)), st)


def params(N, Cs, I, F, M, H, Ri, Ro, b, off, eff, mn, mx):
    if Cs <= 0 or N <= 0 or off[0] > off[1] or eff[0] > eff[1] or mn[0] > mn[1] or mx[0] > mx[1]:
        return None
    b = min(max(b, 0.0), 1.0)
    border = 0 if I < 0 else min(I, Cs // 2)
    E = Cs - border
    V = 2.0 ** (N - 1)
    m = 0 if Ri * V <= E / 2 else math.ceil(math.log2(Ri * V / (E / 2)))
    i = math.floor(max(m, F, M, mn[0]))
    z = 0 if i < 0 else min(i, N - 1, H)
    o = min(max(z, off[0]), off[1])
    if not (Ro > 0) or not math.isfinite(Ro):
        Ro = float(np.finfo(np.float32).tiny)
    k = math.floor(math.log2(0.3125 / Ro))
    e = N - o - k if k > 0 else N - o
    e = min(max(e, 12), N - o)
    if eff[0] < e:
        c = min(max(eff[0], 16), eff[1])
        if c < e:
            d = math.trunc(e - c)
            w = math.floor(0.5 + (1 - b) * d)
            offset, count = min(o + d - w, off[1]), c
        else:
            offset, count = o, e
    else:
        count = eff[0]
        offset = max(min(o, N - eff[0]), 0)
        offset = min(max(offset, off[0]), off[1])
    return (math.trunc(offset), math.trunc(count), min(max(M, mn[0]), mn[1]),
            min(max(min(offset + 6, H), mx[0]), mx[1]))


def show(tag, result):
    if result is None:
        print(tag, "none")
    else:
        print(tag, " ".join("%.9g" % v for v in result))


def main():
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        v = [float(x) for x in w[1:]]
        if w[0] == "P":
            N, Cs, I = int(v[0]), int(v[1]), int(v[2])
            lim = v[9:17]
            show("P", params(N, Cs, I, *v[3:9], (int(lim[0]), int(lim[1])),
                             (int(lim[2]), int(lim[3])), lim[4:6], lim[6:8]))
        elif w[0] == "S":
            show("S", [sphere_radius(v[0:4], v[4:8], v[8:11], v[11], v[12:14])])
        elif w[0] == "B":
            show("B", [box_radius(v[0:4], v[4:8], v[8:11], v[11:14], v[14:16])])
        elif w[0] == "R":
            L, Cs, I, M = int(v[0]), int(v[1]), int(v[2]), v[3]
            lim = v[4:12]
            S, T, lo, hi = v[12:16], v[16:20], v[20:23], v[23:26]
            finest = 2.0 ** (L - 1)
            st = (v[26] / finest, v[27] / finest)
            radius = box_radius(S, T, lo, hi, st) / 2.0 ** int(v[28])
            applied = params(L, Cs, I, -1000.0, M, L - 1, 0.0, radius, 1.0,
                             (int(lim[0]), int(lim[1])), (int(lim[2]), int(lim[3])),
                             lim[4:6], lim[6:8])
            show("R", None if applied is None else (radius,) + applied)


main()
