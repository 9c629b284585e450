#!/usr/bin/python3
"""Clip-texture centres for points under texture-generation planes.

Prints one case a line: the 16 plane coefficients (plane S, T, R, Q, each
a, b, c, d), the point, the virtual width and height, and the centre
(s, t) numpy gives: the planes applied to the point in single precision,
divided by q (no divide within 1e-5 of 1), s and t held in [0, 1], times
the virtual size, truncated toward zero.
"""
import numpy as np

f32 = np.float32


def centre(planes, p, width, height):
    x, y, z = (f32(v) for v in p)

    def apply(col):
        a, b, c, d = planes[col]
        return f32(f32(f32(x * a) + f32(y * b)) + f32(z * c)) + d

    s, t, w = apply(0), apply(1), apply(3)
    if abs(f32(w - f32(1))) > f32(1e-5):
        if f32(-1e-15) < w < f32(1e-15):
            w = f32(1e-15)
        inv = f32(f32(1) / w)
        s, t = f32(s * inv), f32(t * inv)
    cs = min(max(float(s), 0.0), 1.0)
    ct = min(max(float(t), 0.0), 1.0)
    return int(np.trunc(cs * width)), int(np.trunc(ct * height))


def cases():
    rng = np.random.default_rng(75)
    # The clamp example: s = 1.3, t = -0.2 on a 65,536 x 65,536 texture.
    ident = np.eye(4, dtype=f32)
    yield ident, (f32(1.3), f32(-0.2), f32(0)), 65536, 65536
    for k in range(60):
        planes = rng.uniform(-0.004, 0.004, (4, 4)).astype(f32)
        planes[0][3] = f32(rng.uniform(-0.2, 1.2))
        planes[1][3] = f32(rng.uniform(-0.2, 1.2))
        if k % 3 == 0:  # affine: q = 1
            planes[3] = (0, 0, 0, 1)
        else:  # projective: q between about 0.5 and 2
            planes[3][:3] = rng.uniform(-0.005, 0.005, 3).astype(f32)
            planes[3][3] = f32(rng.uniform(0.8, 1.6))
        p = tuple(f32(v) for v in rng.uniform(-60, 60, 3))
        width = int(2 ** rng.integers(0, 25))
        height = int(2 ** rng.integers(0, 25))
        yield planes, p, width, height


def main():
    for planes, p, width, height in cases():
        s, t = centre(planes, p, width, height)
        words = ['%.9g' % v for v in np.asarray(planes, dtype=f32).ravel()]
        words += ['%.9g' % v for v in p]
        words += [str(width), str(height), str(s), str(t)]
        print(' '.join(words))


if __name__ == '__main__':
    main()
