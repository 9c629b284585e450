#!/usr/bin/env python3
"""Where the statistics overlay puts its panel and its green lines.

Arguments: window width and height, then flags of the enabled parts
(times, hist, cpu, fill, geom, state, xform, texload, nodes, cull, parent).
Prints 'panel L B W H' (window pixels) and one 'line Y' per green
horizontal line (panel frame and separators), Y its centre in window
pixels, for the lines that lie inside the panel."""
import sys
import numpy as np

w, h = int(sys.argv[1]), int(sys.argv[2])
on = set(sys.argv[3:])
f32 = np.float32
L, R = f32(0 * w + 0.5), f32(1 * w + 0.5)
B, T = f32(0 * h + 0.5), f32(1 * h + 0.5)
width = R - L - f32(44)

units = np.array([
    (6.8 if 'hist' in on else 1.3) if 'times' in on else 0,
    3.9 if 'cpu' in on else 0,
    5 if 'geom' in on else 0,
    4 if 'state' in on else 0,
    1 if 'xform' in on else 0,
    1.3 if 'texload' in on else 0,
    5 if 'nodes' in on else 0,
    5.2 if ('nodes' in on or 'cull' in on) else 0,
    4 if 'cull' in on else 0,
    2 if 'fill' in on else 0,
    2 if 'parent' in on else 0], dtype=np.float64)
N = units.sum()
bottom = max(B + f32(11), T - f32(22) * f32(N + 1))
height = T - f32(22) - bottom
yu = 1.0 / height

cursor = 1.0
if 'times' in on:
    cursor = 1.0 - (149.6 if 'hist' in on else 28.6) * yu
heights = [
    ('cpu', 85.8), ('fill', 44.0),
    ('geom', 110.0 + (88.0 if 'state' in on else 0) + (22.0 if 'xform' in on else 0)),
    ('texload', 28.6), ('nodes', 110.0), ('eval', 114.4), ('cull', 88.0)]
tops = []
for name, hgt in heights:
    enabled = name in on or (name == 'eval' and ('nodes' in on or 'cull' in on))
    if enabled:
        tops.append(cursor)
        cursor -= hgt * yu
S = cursor

panel_y = np.array([yu, 1.0 - yu] + tops + ([S] if 'parent' in on else []))
inside = panel_y[(panel_y > 0.0) & (panel_y < 1.0)]
print('panel %d %d %d %d' % (int(L + 22), int(bottom), int(width), int(height)))
for y in np.sort(int(bottom) + inside * int(height)):
    print('line %.3f' % y)
