"""Independent answers for the frame-statistics tests.

decode FILE   the 7256-byte answer of query token 1, unpacked with struct:
              one line per field, "name v0 v1 ...".
blocks FILE   frames of block values ("frame" lines start a frame, then
              "name v0 v1 ..."): the numpy sums over the frames and the
              averages the toolkit's averaging rules give, as lines
              "cum.name ..." and "avg.name ...".
print FILE    the fields of a frame-statistics object: the expected text of
              its print, formatted with Python's %-operator.
"""
import struct
import sys

import numpy as np


def fmt(values):
    return " ".join(repr(float(v)) if isinstance(v, float) else str(v) for v in values)


def decode(path):
    data = open(path, "rb").read()
    assert len(data) == 7256, len(data)

    def floats(at, n):
        return list(struct.unpack_from("<%df" % n, data, at))

    out = [
        ("frame", struct.unpack_from("<i", data, 0)),
        ("numFrames", struct.unpack_from("<i", data, 4)),
        ("frameStart", struct.unpack_from("<d", data, 12)),
        ("frameEnd", struct.unpack_from("<d", data, 20)),
        ("times", floats(28, 8)),
        ("misses", floats(124, 8)),
        # The history region: frame number, N, seven ring indices, then
        # the APP ring's entries of an int and six doubles (8-aligned).
        ("histHeader", struct.unpack_from("<9i", data, 156)),
        ("app0", struct.unpack_from("<i4x6d", data, 156 + 40)),
        ("draw0", struct.unpack_from("<i4x9d", data, 156 + 40 + 560 + 560)),
        ("compute0", struct.unpack_from("<i4x2d", data, 156 + 40 + 560 + 560 + 800 + 720)),
        ("visible", floats(3076, 26)),
        ("evalProc", floats(3180, 26)),
        ("eval1", floats(3284, 26)),
        ("eval3", floats(3492, 26)),
        ("eval4", floats(3596, 26)),
        ("eval5", floats(3700, 26)),
        ("cullTraversed", floats(3908, 26)),
        ("nodeResults", floats(4012, 4)),
        ("gsetResults", floats(4028, 5)),
        ("statsGeom0", floats(4064, 1)),
    ]
    for name, values in out:
        print(name, fmt(values))


def read_frames(path):
    frames = []
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "frame":
            frames.append({})
            continue
        frames[-1][words[0]] = np.array([float(w) for w in words[1:]], dtype=np.float64)
    return frames


def blocks(path):
    frames = read_frames(path)
    names = frames[0].keys()
    cum = {n: np.sum([f[n] for f in frames], axis=0) for n in names}
    for n in sorted(names):
        print("cum." + n, fmt(cum[n].tolist()))

    # Averaging: node and cull counts by the CULL frame count, total and
    # DRAW times by the DRAW count, other stages by their own counts.
    counts = cum["counts"]
    n = int(counts[2])
    m = int(counts[3])
    avg = {}
    for name in ("nodeCounts", "dbExtra", "cullTraversed", "nodeCull", "gsetCull", "sorted"):
        avg[name] = cum[name] / n if n > 0 else cum[name] * 0
    times = np.zeros(8)
    times[0] = cum["times"][0] / m
    times[3] = cum["times"][3] / m
    for s in (1, 2, 6, 4, 5, 7):
        times[s] = cum["times"][s] / counts[s] if counts[s] > 0 else 0.0
    avg["times"] = times
    avg["misses"] = cum["misses"]
    avg["counts"] = np.array([counts[s] if s in (0, 1, 2, 3, 6) else 0 for s in range(8)])
    for name in sorted(avg):
        print("avg." + name, fmt(avg[name].tolist()))


def node_line(prefix, label, asds, w):
    return ("%s\t%s nodes=%.0f groups=%.0f geodes=%.0f bboards=%.0f\n\t\tswitches=%.0f "
            "LODs=%.0f (fade=%.0f)\n\t\tSCSs=%.0f DCSs=%.0f\n\t\tlayers=%.0f texts=%.0f "
            "sequences=%.0f lsources=%.0f\n\t\t%s=%.0f\n") % (
        prefix, label, w[0], w[5], w[4], w[2], w[6], w[7], w[8], w[13], w[11], w[10], w[25],
        w[9], w[22], asds, w[1])


def print_data(v, block, p):
    b = lambda name: v[block + "." + name]
    t, c = b("times"), b("counts")
    out = "%sFrame times (msecs):\n" % p
    out += "%s\ttotal=%.1f app=%.1f cull=%.1f lpoint=%.1f draw=%.1f isect=%.1f dbase=%.1f\n" % (
        p, t[0] * 1000, t[1] * 1000, t[2] * 1000, t[6] * 1000, t[3] * 1000, t[4] * 1000,
        t[5] * 1000)
    out += "%sFrame counts: total=%.0f" % (p, c[0])
    if int(b("missFlags")[0]) == 1:
        out += "%s?" % p
    out += "%s app=%.0f cull=%.0f draw=%.0f lpoint=%.0f isect=%.0f dbase=%.1f\n" % (
        p, c[1], c[2], c[3], c[6], c[4], c[5])
    m = v["avg.misses"]
    frames = int(v["avg.numFrames"][0])
    out += "%sFrames=%d Misses: total=%.0f app=%.0f cull=%.0f draw=%.0f\n" % (
        p, frames, m[0], m[1], m[2], m[3])
    out += "%sFrames=%d Misses: total=%.0f app+cull+draw=%.0f\n" % (
        p, frames, m[0], m[1] + m[2] + m[3])
    out += "%sDatabase Stats:\n" % p
    out += node_line(p, "Visible", "ASDs", b("visible"))
    out += node_line(p, "Evaluated App", "ASDs", b("eval1"))
    out += node_line(p, "Evaluated Cull", "ASDs", b("eval3"))
    out += "%sCull Hierarchy Stats:\n" % p
    out += node_line(p, "Cull traversed", "asds", b("cullTraversed"))
    out += "%sCull Result Stats:\n" % p
    n, g = b("nodeCull"), b("gsetCull")
    out += "%s\tNodes: total traversed=%.0f test=%.0f accept=%.0f reject=%.0f non-trivial=%.0f\n" % (
        p, n[0], n[1], n[4], n[5], n[6])
    out += ("%s\tGSets: total=%.0f test=%.0f accept=%.0f reject=%.0f non-trivial=%.0f "
            "sorted=%.0f\n") % (p, g[0], g[1], g[4], g[5], g[6], b("sorted")[0])
    return out


def print_stats(path):
    v = {}
    for line in open(path):
        words = line.split()
        # The toolkit prints 32-bit floats: take each value as one.
        v[words[0]] = [float(np.float32(w)) for w in words[1:]]
    p = "> "
    rule = "%s*------------------------------------------------------------------------------*\n"
    out = rule % p
    out += "%s***\n*** Average Frame Stats: \n*** ---------------------\n" % p
    out += "%sNum Frames: %d, update period: %f secs\n" % (
        p, int(v["avg.numFrames"][0]), v["updateSecs"][0])
    out += print_data(v, "avg", p)
    out += "%s***\n*** Previous Frame Stats: \n*** ---------------------\n" % p
    out += "%sFrame = %d\n" % (p, int(v["prev.frame"][0]))
    out += print_data(v, "prev", p)
    out += "%s***\n*** Current Frame Stats: \n*** ---------------------\n" % p
    out += "%sFrame = %d\n" % (p, int(v["cur.frame"][0]))
    out += print_data(v, "cur", p)
    out += "%s***\n*** Cummulative Frame Stats: \n*** ---------------------\n" % p
    out += "%sNum Frames: %d\n" % (p, int(v["cum.numFrames"][0]))
    out += print_data(v, "cum", p)
    out += rule % p + "\n"
    sys.stdout.write(out)


if __name__ == "__main__":
    {"decode": decode, "blocks": blocks, "print": print_stats}[sys.argv[1]](sys.argv[2])
