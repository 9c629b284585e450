#!/usr/bin/python3
"""The LOD tests' second opinion, written from the definitions of level-of-
detail evaluation, the stress filter and the channel's LOD multipliers, in
numpy float32 as the library computes them.

    lod_oracle.py CASES

Lines of CASES, one kind per line:
    eval NAME fade k s f attrs|- ranges... ; transitions... ; default
        an evaluation set-up: the fade range, the channel's distance factor
        k (the square root of its squared range multiplier), its range
        scale s and field-of-view factor f, the LOD state's ten
        attributes (or - for none), the ranges, transitions and default
        transition.
    sample NAME d value
        the library's answer at eye distance d for set-up NAME.
    stress frac low high scale max load...
        a stress filter from stress 1 and the loads of successive frames.
    pick NAME W H fovH fovV weight scale sigma d ranges...
        the child a channel of W x H pixels with those fields of view,
        field-of-view weight, range scale and stress shows at distance d.

Prints, per eval set-up, "ok NAME" or "fail NAME: why" (the library's
answers against this evaluation, continuity, and the climb from b - 1
through b - 0.5 to b at each boundary b); per stress line the stress of
each frame; per pick line "pick NAME child".

Needs numpy (Debian's python3-numpy for /usr/bin/python3)."""
import math
import sys

import numpy as np

F = np.float32
REF = F(512.0 / math.tan(math.radians(22.5)))  # 1236.0773


def evaluate(setup, d):
    fade, k, s, f, attrs, r, trans, default = setup
    d2 = F(d) * F(d)
    if attrs is None:
        D2 = d2 * (k * k)
    else:
        a = attrs
        D2 = d2 * (a[0] + a[1] * s) ** 2 * (a[8] + a[9] * f) ** 2
        D2 = max(D2, F(0))
    n = len(r)
    if n < 2:
        return F(-1)
    dd = F(np.sqrt(D2))

    def W(b):
        t = trans[b] if b < len(trans) else default
        if attrs is not None:
            t = t * attrs[3] + attrs[2]
        return F(0.5) * fade * t

    def H(i):
        return F(0.5) * (r[i + 1] - r[i])

    k_ = -1
    if D2 < r[n - 1] ** 2:
        for i in range(n - 2, -1, -1):
            if r[i] ** 2 <= D2:
                k_ = i
                break
    if not fade > 0:
        return F(k_) if k_ >= 0 else F(-1)
    if D2 >= r[n - 1] ** 2:
        j = n - 1
        w = min(W(j), H(j - 1))
        if not D2 < (r[j] + w) ** 2:
            return F(-1)
        return F(j) - F(0.5) * (F(1) - (dd - r[j]) / w)
    if k_ < 0:
        w = min(W(0), H(0))
        if not D2 >= (r[0] - w) ** 2:
            return F(-1)
        return F(-1) + F(0.5) * (F(1) - (r[0] - dd) / w)
    j = k_ + 1
    w1 = min(W(j), H(k_))
    if k_ < n - 2:
        w1 = min(w1, H(k_ + 1))
    w0 = min(W(k_), H(k_))
    if k_ > 0:
        w0 = min(w0, H(k_ - 1))
    if D2 >= (r[j] - w1) ** 2:
        return F(k_) + F(0.5) * (F(1) - (r[j] - dd) / w1)
    if k_ == 0 and r[0] <= 0:
        return F(0)
    if D2 < (r[k_] + w0) ** 2:
        return F(k_) - F(0.5) * (F(1) - (dd - r[k_]) / w0)
    return F(k_)


def check(name, setup, samples):
    n_children = len(setup[5]) - 1
    prev = None
    for d, v in samples:
        want = evaluate(setup, d)
        if abs(F(v) - want) > 2e-3:
            return "at %g the library answers %g, the definition %g" % (d, v, want)
        # What is shown: an answer of n children or more shows none.
        shown = -1.0 if v >= n_children else v
        if prev is not None:
            pd, pv = prev
            if shown != -1.0 and pv != -1.0 and abs(shown - pv) > 0.05:
                return "a jump from %g at %g to %g at %g" % (pv, pd, shown, d)
            if shown != -1.0 and pv != -1.0 and shown < pv - 1e-4:
                return "falls from %g at %g to %g at %g" % (pv, pd, shown, d)
        prev = (d, shown)
    # The climb at each inner boundary, from the samples nearest to it.
    fade, k, s, f, attrs, r, trans, default = setup
    if attrs is None:
        scale = k
    else:
        scale = abs((attrs[0] + attrs[1] * s) * (attrs[8] + attrs[9] * f))
    for b in range(1, n_children):
        at = min(samples, key=lambda sv: abs(F(sv[0]) * scale - r[b]))
        if abs(at[1] - (b - 0.5)) > 0.02:
            return "at boundary %d the answer is %g, not %g" % (b, at[1], b - 0.5)
    for b in range(1, n_children):
        for half in (2 * b - 2, 2 * b - 1, 2 * b):
            if not any(abs(v * 2 - half) < 0.02 for _, v in samples):
                return "no answer near %g around boundary %d" % (half / 2.0, b)
    return None


def main():
    setups, samples, order = {}, {}, []
    out = []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "eval":
            name = w[1]
            fade, k, s, f = (F(x) for x in w[2:6])
            rest = w[6:]
            attrs = None if rest[0] == "-" else [F(x) for x in rest[:10]]
            rest = rest[1:] if attrs is None else rest[10:]
            semi = rest.index(";")
            r = [F(x) for x in rest[:semi]]
            rest = rest[semi + 1:]
            semi = rest.index(";")
            trans = [F(x) for x in rest[:semi]]
            default = F(rest[semi + 1])
            setups[name] = (fade, k, s, f, attrs, r, trans, default)
            samples[name] = []
            order.append(name)
        elif w[0] == "sample":
            samples[w[1]].append((float(w[2]), float(w[3])))
        elif w[0] == "stress":
            frac, low, high, scale, mx = (F(x) for x in w[1:6])
            stress = F(1)
            values = []
            for load in w[6:]:
                load = F(load)
                if load < low:
                    stress = stress - scale * stress
                elif load > high:
                    stress = stress + scale * stress
                stress = F(1) if stress < 1 else min(stress, mx)
                values.append("%.6f" % stress)
            out.append("stress " + " ".join(values))
        elif w[0] == "pick":
            name = w[1]
            W, H = int(w[2]), int(w[3])
            fh, fv, weight, s, sigma, d = (F(x) for x in w[4:10])
            r = [F(x) for x in w[10:]]
            x = F(0.5) * W / F(math.tan(math.radians(fh) / 2))
            y = F(0.5) * H / F(math.tan(math.radians(fv) / 2))
            near = max(x, y)
            t = (F(1) - weight) + weight * (REF / near)
            D = d * s * t * sigma
            child = -1
            for i in range(len(r) - 1):
                if r[i] <= D < r[i + 1]:
                    child = i
            out.append("pick %s %d" % (name, child))
    for name in order:
        why = check(name, setups[name], samples[name])
        out.append("ok " + name if why is None else "fail %s: %s" % (name, why))
    print("\n".join(out))


if __name__ == "__main__":
    main()
