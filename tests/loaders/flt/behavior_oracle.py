#!/usr/bin/env python3
"""Independent reading of an OpenFlight file's DOF and switch records for
the behaviour filters' tests.

  behavior_oracle.py FILE [NAME:TYPE:VALUE ...]

Prints, for every DOF record (opcode 14):
  dof NAME TYPE APPLY MIN MAX INCREMENT WRAP SCALE CURRENT   (types 0..5)
for every switch record (opcode 96):
  switch NAME MASKS CURRENT
and for each put (TYPE 0..5: x, y, z translation, yaw, pitch, roll; VALUE a
number, "nan", "inf", "-inf" or "null"), applied in order to the named DOF:
  put NAME TYPE CURRENT M00 .. M33 TAKEN
the field's new current value, the DCS matrix (row-major, row vectors,
translation in the last row) and whether the field took the value (1) or
refused it (0: not a number, or infinite after the scale and the limits;
the field keeps its value)."""
import struct
import sys

import numpy as np

# Metres per unit of the header's vertex-unit codes.
UNITS = {0: 1.0, 1: 1000.0, 4: 0.3048, 5: 0.0254, 8: 1852.0}
# Per field type: offsets of minimum, current, maximum, increment; the
# limit bit counted from the flag word's most significant bit; a length?
FIELDS = [
    (152, 168, 160, 176, 0, True),   # x translation
    (120, 136, 128, 144, 1, True),   # y translation
    (88, 104, 96, 112, 2, True),     # z translation
    (248, 264, 256, 272, 5, False),  # yaw
    (184, 200, 192, 208, 3, False),  # pitch
    (216, 232, 224, 240, 4, False),  # roll
]


def f32(x):
    return float(np.float32(x))


def records(data):
    p = 0
    while p + 4 <= len(data):
        op, n = struct.unpack_from(">HH", data, p)
        if n < 4:
            break
        yield op, data[p:p + n]
        p += n


def rot(deg, axis):
    a = np.radians(deg)
    c, s = np.cos(a), np.sin(a)
    m = np.eye(4)
    i, j = [(1, 2), (2, 0), (0, 1)][axis]
    m[i, i], m[i, j], m[j, i], m[j, j] = c, s, -s, c
    return m


def frame(rec, unit):
    d = lambda o: np.array(struct.unpack_from(">3d", rec, o)) * unit
    if struct.unpack_from(">d", rec, 16)[0] == -100000000.0:
        return np.eye(4), np.eye(4)
    o, xp, pp = d(16), d(40), d(64)
    x = xp - o
    x /= np.linalg.norm(x)
    z = np.cross(x, pp - o)
    z /= np.linalg.norm(z)
    y = np.cross(z, x)
    out = np.eye(4)
    out[0, :3], out[1, :3], out[2, :3], out[3, :3] = x, y, z, o
    return np.linalg.inv(out), out


class Dof:
    def __init__(self, rec, unit):
        self.name = rec[4:12].split(b"\0")[0].decode()
        self.unit = unit
        flags = struct.unpack_from(">I", rec, 376)[0] if len(rec) > 383 else 0
        self.ranges = []
        for lo, cur, hi, inc, bit, length in FIELDS:
            s = unit if length else 1.0
            v = [f32(struct.unpack_from(">d", rec, o)[0] * s) for o in (lo, cur, hi, inc)]
            limited = bool(flags & (0x80000000 >> bit))
            apply = ("scaled" if length else "plain") if not limited else \
                ("scaledclamped" if length else "clamped")
            self.ranges.append(dict(apply=apply, min=v[0], cur=v[1], max=v[2], inc=v[3]))
        self.scale = [f32(struct.unpack_from(">d", rec, o)[0]) for o in (360, 328, 296)]
        self.inm, self.outm = frame(rec, unit)

    def put(self, t, value):
        r = self.ranges[t]
        v = 0.0 if value is None else value
        if r["apply"].startswith("scaled"):
            with np.errstate(over="ignore"):
                v = f32(v * f32(self.unit))
        if np.isnan(v):
            return False
        if r["apply"].endswith("clamped"):
            if r["min"] > v:
                v = r["min"]
            if r["max"] < v:
                v = r["max"]
        if np.isinf(v):
            return False
        r["cur"] = f32(v)
        return True

    def matrix(self):
        c = [r["cur"] for r in self.ranges]
        t = np.eye(4)
        t[3, :3] = c[0:3]
        m = t
        m = rot(c[4], 0) @ m  # pitch about x
        m = rot(c[5], 1) @ m  # roll about y
        m = rot(c[3], 2) @ m  # yaw about z
        m = np.diag(self.scale + [1.0]) @ m
        return self.inm @ m @ self.outm


def main():
    data = open(sys.argv[1], "rb").read()
    unit = 1.0
    dofs = {}
    for op, rec in records(data):
        if op == 1:
            # The unit's metres times the multiplier (divided when
            # negative; 0 taken as 1).
            k = struct.unpack_from(">h", rec, 60)[0]
            unit = UNITS.get(rec[62], 1.0) * (k if k > 0 else 1.0 / -k if k < 0 else 1.0)
        elif op == 14:
            d = Dof(rec, unit)
            dofs[d.name] = d
            for t, r in enumerate(d.ranges):
                print("dof %s %d %s %.9g %.9g %.9g %.9g %.9g %.9g" % (
                    d.name, t, r["apply"], r["min"], r["max"], r["inc"],
                    f32(f32(r["max"] - r["min"]) + r["inc"]), f32(unit), r["cur"]))
        elif op == 96:
            name = rec[4:12].split(b"\0")[0].decode()
            cur, masks = struct.unpack_from(">ii", rec, 16)
            print("switch %s %d %d" % (name, masks, cur))
    for arg in sys.argv[2:]:
        name, t, value = arg.split(":")
        t = int(t)
        v = None if value == "null" else float(value)
        d = dofs[name]
        taken = d.put(t, v)
        print("put %s %d %.9g %s %d" % (name, t, d.ranges[t]["cur"],
                                         " ".join("%.9g" % x for x in d.matrix().flatten()),
                                         taken))


main()
