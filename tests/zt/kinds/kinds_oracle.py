"""Oracle of the node-kind tests, written with numpy from the behaviour
the nodes promise (not from their code).

Usage: kinds_oracle.py MODE INPUT_FILE; one JSON case per input line, one
answer line per case.

morph:     {"f", "n", "dst", "srcs": [{"data", "index", "count", "w"}]}
           -> the destination's float32 bits (hex), blended in order.
box:       {"boxes": [[minx, miny, minz, maxx, maxy, maxz], ...]}
           -> the union box and the sphere around it (centre, radius).
turn:      {"quad": [x0, z0, x1, z1], "pos": [x, y, z], "axis": [x, y, z] or null,
            "eye": [x, y, z]}
           -> the quad's four corners turned to face the eye (about the axis,
              or about the position keeping +Z up), then moved to pos.
point:     {"m": 16 numbers (row vectors), "p": [x, y, z]} -> p moved by m.
"""
import json
import sys

import numpy as np

f32 = np.float32


def morph(c):
    f, n = c["f"], c["n"]
    dst = np.array(c["dst"], dtype=f32)
    first = True
    for s in c["srcs"]:
        w = f32(s["w"])
        if w == f32(0) or s["data"] is None:
            continue
        src = np.array(s["data"], dtype=f32)
        k_n = s["count"] if s["count"] is not None else n
        one = w == f32(1)
        if s["index"] is not None:
            if first and k_n != n:
                dst[:] = f32(0)
            for k in range(k_n):
                e = s["index"][k]
                v = src[k * f:(k + 1) * f] if one else (w * src[k * f:(k + 1) * f]).astype(f32)
                if first:
                    dst[e * f:(e + 1) * f] = v
                else:
                    dst[e * f:(e + 1) * f] = (dst[e * f:(e + 1) * f] + v).astype(f32)
        else:
            t = k_n * f
            v = src[:t] if one else (w * src[:t]).astype(f32)
            dst[:t] = v if first else (dst[:t] + v).astype(f32)
        first = False
    return " ".join("%08x" % x for x in dst.view(np.uint32))


def box(c):
    b = np.array(c["boxes"], dtype=np.float64)
    lo = b[:, :3].min(axis=0)
    hi = b[:, 3:].max(axis=0)
    centre = (lo + hi) / 2
    radius = np.linalg.norm(hi - lo) / 2
    return " ".join("%.6g" % v for v in list(lo) + list(hi) + list(centre) + [radius])


def turn(c):
    x0, z0, x1, z1 = c["quad"]
    corners = np.array([[x0, 0, z0], [x1, 0, z0], [x1, 0, z1], [x0, 0, z1]], dtype=np.float64)
    pos = np.array(c["pos"], dtype=np.float64)
    eye = np.array(c["eye"], dtype=np.float64)
    d = eye - pos
    if c["axis"] is not None:
        # About the axis (Z here): the quad's -Y normal turns toward the
        # eye's direction in the XY plane.
        a = np.array(c["axis"], dtype=np.float64)
        a = a / np.linalg.norm(a)
        d = d - a * d.dot(a)
        facing = -d / np.linalg.norm(d)  # the quad's +Y goes away from the eye
        right = np.cross(facing, a)
        rot = np.array([right, facing, a])
    else:
        # About the point with +Z up: the quad's -Y faces the eye.
        facing = -d / np.linalg.norm(d)
        up = np.array([0.0, 0.0, 1.0])
        right = np.cross(facing, up)
        right /= np.linalg.norm(right)
        up = np.cross(right, facing)
        rot = np.array([right, facing, up])
    out = corners @ rot + pos
    return " ".join("%.9g" % v for v in out.reshape(-1))


def point(c):
    m = np.array(c["m"], dtype=np.float64).reshape(4, 4)
    p = np.append(np.array(c["p"], dtype=np.float64), 1.0) @ m
    return " ".join("%.9g" % v for v in p[:3] / p[3])


def main():
    mode, path = sys.argv[1], sys.argv[2]
    fn = {"morph": morph, "box": box, "turn": turn, "point": point}[mode]
    with open(path) as f:
        for line in f:
            if line.strip():
                print(fn(json.loads(line)))


if __name__ == "__main__":
    main()
