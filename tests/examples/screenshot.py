#!/usr/bin/env python3
"""Runs the viewer, and while it holds its window after saving its
screenshot, takes the window's contents with ImageMagick's import; the
two pictures must be equal pixel for pixel, at the size the window has.
The window is taken at the size the viewer opens it, and resized by
another client (xdotool) before the frame saved: made smaller, and made
larger (moved to the screen's top-left corner, so the whole of it is on
the screen for import to read).

Usage: screenshot.py VIEWER WORKDIR"""
import os
import subprocess
import sys

from PIL import Image

viewer, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)

# Each case: its name, and the size another client gives the window
# (None: the viewer's own 800 x 600).
CASES = [("the viewer's size", None), ("made smaller", (400, 300)),
         ("made larger", (1200, 900))]


def run(name, size):
    """The case's failure, or None."""
    shot = os.path.join(work, 'viewer-shot.rgb')
    taken = os.path.join(work, 'viewer-import.ppm')
    for f in (shot, taken):
        if os.path.exists(f):
            os.remove(f)
    # Frames enough for the resize to land well before the frame saved.
    proc = subprocess.Popen([viewer, '--frames', '120', '--output', shot,
                             '--hold', '4'], stdout=subprocess.PIPE, text=True)
    if size is not None:
        found = subprocess.run(['xdotool', 'search', '--sync', '--name', '^Zentro viewer$'],
                               stdout=subprocess.PIPE, text=True, check=True)
        window = found.stdout.split()[0]
        subprocess.run(['xdotool', 'windowmove', window, '0', '0',
                        'windowsize', window, str(size[0]), str(size[1])], check=True)
    window = None
    for line in proc.stdout:
        sys.stdout.write(line)
        if line.startswith('viewer: window '):
            window = line.split()[2]
            subprocess.run(['import', '-window', window, taken], check=True)
    if proc.wait() != 0:
        return 'viewer failed'
    if window is None:
        return 'the viewer did not name its window'

    saved = Image.open(shot).convert('RGB')
    window_image = Image.open(taken).convert('RGB')
    if size is not None and saved.size != size:
        return 'the picture is %s, the window %s' % (saved.size, size)
    if saved.size != window_image.size:
        return 'sizes differ: %s against %s' % (saved.size, window_image.size)
    a, b = saved.tobytes(), window_image.tobytes()
    differ = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])
    lit = sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b'\0\0\0')
    print('screenshot, %s: %s, %d of %d pixels differ, %d not black'
          % (name, saved.size, differ, len(a) // 3, lit))
    if differ:
        return '%d pixels differ from the window' % differ
    if lit < len(a) // 6:
        return 'only %d pixels are not black' % lit
    return None


failed = False
for name, size in CASES:
    failure = run(name, size)
    if failure:
        print('FAIL: %s: %s' % (name, failure))
        failed = True
sys.exit(1 if failed else 0)
