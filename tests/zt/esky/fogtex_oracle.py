#!/usr/bin/python3
"""The layered fog texture of an earth/sky, evaluated independently.

Reads a JSON case (sys.argv[1]) and writes the texels, s x t x r bytes
(slice k, row j, column i at k*s*t + j*s + i), to sys.argv[2].

Every quantity is single precision, in the order the rules give it:
  step   = (top - bottom) / t
  secant = 1 / cos(atan(x_i / h_j)), x_i = near + i (far - near) / s,
           h_j = (j + 0.5) step, evaluated in double and stored as float
  profile heights to the middle of their step cells, elevations to the
           floor of theirs
  sum    = optical depth between the eye height Q_k and z_j, segment by
           segment (density at the middle of the clipped interval times
           its length)
  row    = trunc(|Q_k - z_j| / step), at most t - 1
  texel  = trunc(min(255, sum * secant[row][i] * 255)), 0 below 0 or NaN
"""
import json
import sys

import numpy as np

f32 = np.float32
S = T = 256


def integrate(z0, z1, l0, l1, d0, d1):
    if l0 == l1:
        return f32(0)
    lo, hi = (z0, z1) if z0 < z1 else (z1, z0)
    if hi <= l0 or lo >= l1:
        return f32(0)
    a = lo if lo > l0 else l0
    b = hi if hi < l1 else l1
    mid = (a + b) * f32(0.5)
    d = d0 + (mid - l0) / (l1 - l0) * (d1 - d0)
    return d * (b - a) * f32(1)


def profile(c):
    if c.get("heights"):
        return [f32(v) for v in c["heights"]], [f32(v) for v in c["densities"]]
    P, D = [], []
    distant = f32(1) / f32(c["distant"]) if c.get("distant") else f32(0.000001)
    cloud = f32(1) / f32(c["cloud"]) if c.get("cloud") else f32(0.01)
    if c.get("ground"):
        g = f32(1) / f32(c["ground"])
        full = f32(c["groundFogFull"])
        h0 = f32(0.75) * f32(c["groundFogTop"]) if full == f32(-1) else full
        P += [f32(c["profileBase"]), h0, f32(c["groundFogTop"])]
        D += [g, g, distant]
    else:
        P += [f32(c["profileBase"])]
        D += [f32(0.000001)]
    cb, ct = f32(c["cloudBottom"]), f32(c["cloudTop"])
    flags = c["flags"]
    if flags & 1 and cb < ct:
        if flags & 4 and f32(c["lowerBlendBottom"]) < cb:
            P.append(f32(c["lowerBlendBottom"]))
            D.append(distant)
        P += [cb, ct]
        D += [cloud, cloud]
        if flags & 2 and f32(c["upperBlendTop"]) > ct:
            P.append(f32(c["upperBlendTop"]))
            D.append(distant)
    P.append(f32(c["atmosphereTop"]))
    D.append(distant)
    return P, D


def build(c):
    top, bottom = f32(c["top"]), f32(c["bottom"])
    near, far = f32(c["near"]), f32(c["far"])
    step = (top - bottom) / f32(T)
    i = np.arange(S, dtype=f32)
    j = np.arange(T, dtype=f32)
    x = near + i * (far - near) / f32(S)
    h = (j + f32(0.5)) * step
    sec = (1.0 / np.cos(np.arctan(x.astype(np.float64)[None, :] /
                                  h.astype(np.float64)[:, None]))).astype(f32)
    P, D = profile(c)
    P = [bottom + (np.trunc((p - bottom) / step) + f32(0.5)) * step for p in P]
    Q = [bottom + np.trunc((f32(e) - bottom) / step) * step for e in c["elevations"]]
    out = np.zeros((len(Q), T, S), dtype=np.uint8)
    with np.errstate(all="ignore"):
        for k, q in enumerate(Q):
            for jj in range(T):
                zj = bottom + (f32(jj) + f32(0.5)) * step
                total = f32(0)
                for m in range(len(P) - 1):
                    total = total + integrate(q, zj, P[m], P[m + 1], D[m], D[m + 1])
                rowf = abs(q - zj) / step
                row = int(rowf) if rowf < f32(T - 1) else T - 1
                v = total * sec[row] * f32(255)
                t8 = np.where(v >= f32(255), f32(255), np.trunc(v))
                out[k, jj] = np.where(v > f32(0), t8, f32(0)).astype(np.uint8)
    return out


if __name__ == "__main__":
    with open(sys.argv[1]) as f:
        case = json.load(f)
    with open(sys.argv[2], "wb") as f:
        f.write(build(case).tobytes())
