#!/usr/bin/python3
"""The culler tests' second opinion, written from the definitions of the
culler's transform states, its partition sort and the painter's order of
a range bin.

    cull_oracle.py xform CASES
A line of CASES:  name view(16) n  then n pushes of  kind translateOnly m(16)
(kind f or d; matrices row by row, row vectors, translation in row 3).
Prints per case: name, the current matrix (16), its inverse (16), the
view matrix times the inverse (16), the eye (the view's row 3) in local
coordinates (3) and the inverse transpose (16).

    cull_oracle.py partition CASES
A line: name n keys(n). Prints: name, the indexes of the keys in the
order the partition sort leaves them.

    cull_oracle.py painter CASES
A line: name eye(3) n centres(3n). Prints: name, the indexes of the
centres far to near (numpy's stable argsort of minus the squared
distance).

Needs numpy (Debian's python3-numpy for /usr/bin/python3)."""
import sys

import numpy as np


def xform(fields):
    name = fields[0]
    view = np.array([float(x) for x in fields[1:17]]).reshape(4, 4)
    n = int(fields[17])
    top = np.identity(4)
    at = 18
    for k in range(n):
        translate_only = fields[at + 1] == "1"
        m = np.array([float(x) for x in fields[at + 2:at + 18]]).reshape(4, 4)
        at += 18
        if k == 0:
            top = m.copy()
        elif translate_only:
            t = np.identity(4)
            t[3, :3] = m[3, :3]
            top = t @ top
        else:
            top = m @ top
    inv = np.linalg.inv(top)
    full = view @ inv
    eye = np.append(view[3, :3], 1.0) @ inv
    inv_t = inv.T
    values = list(top.flat) + list(inv.flat) + list(full.flat) + list(eye[:3]) + list(inv_t.flat)
    print(name, " ".join("%.17g" % v for v in values))


def partition_sort(a, key, lo, hi):
    """The three-way partition of the bins' sort, step by step as the
    sort is defined: the run [el, eh] of keys equal to the pivot grows in
    the middle; the smaller side is sorted first."""
    while hi - lo > 1:
        m = lo + (hi - lo) // 2
        pivot = key(a[m])
        el = eh = m
        i, j = lo, hi - 1
        state = 3
        while True:
            if state == 3:
                while i < el:
                    k = key(a[i])
                    if k < pivot:
                        i += 1
                    elif k == pivot:
                        el -= 1
                        a[el], a[i] = a[i], a[el]
                    else:
                        break
                state = 4
            if state == 4:
                back_to_3 = False
                while j > eh:
                    y = a[j]
                    k = key(y)
                    if k < pivot:
                        if i == el:
                            eh += 1
                            a[j] = a[eh]
                            a[eh] = a[el]
                            a[el] = y
                            el += 1
                            i = el
                            continue
                        a[j] = a[i]
                        a[i] = y
                        j -= 1
                        i += 1
                        back_to_3 = True
                        break
                    elif k > pivot:
                        j -= 1
                    else:
                        eh += 1
                        a[j] = a[eh]
                        a[eh] = y
                if back_to_3:
                    state = 3
                    continue
                if i == el:
                    break
                el -= 1
                x = a[i]
                a[i] = a[el]
                a[el] = a[j]
                a[j] = x
                eh -= 1
                j = eh
                state = 3
        if el - lo >= hi - eh:
            partition_sort(a, key, eh + 1, hi)
            hi = el
        else:
            partition_sort(a, key, lo, el)
            lo = eh + 1


def partition(fields):
    name = fields[0]
    n = int(fields[1])
    keys = [float(x) for x in fields[2:2 + n]]
    order = list(range(n))
    partition_sort(order, lambda i: keys[i], 0, n)
    print(name, " ".join(str(i) for i in order))


def painter(fields):
    name = fields[0]
    eye = np.array([float(x) for x in fields[1:4]], dtype=np.float32)
    n = int(fields[4])
    centres = np.array([float(x) for x in fields[5:5 + 3 * n]], dtype=np.float32).reshape(n, 3)
    d = eye - centres
    keys = -(d * d).sum(axis=1)
    order = np.argsort(keys, kind="stable")
    print(name, " ".join(str(i) for i in order))


def main():
    mode, path = sys.argv[1], sys.argv[2]
    handler = {"xform": xform, "partition": partition, "painter": painter}[mode]
    with open(path) as cases:
        for line in cases:
            fields = line.split()
            if fields:
                handler(fields)


if __name__ == "__main__":
    main()
