#!/usr/bin/env python3
"""Runs the viewer, and while it holds its window after saving its
screenshot, takes the window's contents with ImageMagick's import; the
two pictures must be equal pixel for pixel.

Usage: screenshot.py VIEWER WORKDIR"""
import os
import subprocess
import sys

from PIL import Image

viewer, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)
shot = os.path.join(work, 'viewer-shot.rgb')
taken = os.path.join(work, 'viewer-import.ppm')
for f in (shot, taken):
    if os.path.exists(f):
        os.remove(f)

proc = subprocess.Popen([viewer, '--frames', '60', '--output', shot,
                         '--hold', '4'], stdout=subprocess.PIPE, text=True)
window = None
for line in proc.stdout:
    sys.stdout.write(line)
    if line.startswith('viewer: window '):
        window = line.split()[2]
        subprocess.run(['import', '-window', window, taken], check=True)
rest = proc.stdout.read()
sys.stdout.write(rest)
if proc.wait() != 0:
    sys.exit('viewer failed')
if window is None:
    sys.exit('the viewer did not name its window')

saved = Image.open(shot).convert('RGB')
window_image = Image.open(taken).convert('RGB')
if saved.size != window_image.size:
    sys.exit('sizes differ: %s against %s' % (saved.size, window_image.size))
a, b = saved.tobytes(), window_image.tobytes()
differ = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
lit = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b'\0\0\0')
print('screenshot: %d of %d pixels differ, %d not black' % (differ, len(a) // 3, lit))
sys.exit(1 if differ or lit < len(a) // 6 else 0)
