"""Counts, by node class, the nodes a view frustum sees: a node is seen
when its bounding sphere and those of all its ancestors reach inside the
frustum. Input lines: "frustum l r b t near far eyeX eyeY eyeZ", then
"node class parent cx cy cz r" (parent -1 for the root). The eye looks
along +Y with +Z up. Prints one line: the count of each class 0-25."""
import sys
import numpy as np

lines = [l.split() for l in open(sys.argv[1]) if l.strip()]
l, r, b, t, near, far, ex, ey, ez = map(float, lines[0][1:])
nodes = np.array([[float(v) for v in f[1:]] for f in lines[1:]])
cls, parent = nodes[:, 0].astype(int), nodes[:, 1].astype(int)
c = nodes[:, 2:5] - np.array([ex, ey, ez])
rad = nodes[:, 5]
x, y, z = c[:, 0], c[:, 1], c[:, 2]
# Signed distances to the six planes, positive inside.
planes = [
    (x * near - l * y) / np.hypot(near, l),
    (r * y - x * near) / np.hypot(near, r),
    (z * near - b * y) / np.hypot(near, b),
    (t * y - z * near) / np.hypot(near, t),
    y - near,
    far - y,
]
reach = np.all(np.stack(planes) >= -rad, axis=0) & (rad >= 0)
seen = reach.copy()
for i in range(len(seen)):
    p = parent[i]
    while p >= 0:
        seen[i] &= reach[p]
        p = parent[p]
counts = np.bincount(cls[seen], minlength=26)
print(" ".join(str(int(v)) for v in counts))
