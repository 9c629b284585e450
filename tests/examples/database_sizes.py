#!/usr/bin/env python3
"""Runs the viewer on DXF drawings that ezdxf writes, each one red square
3DFACE, 1 cm, 1 m and 1 km across, and checks the frame it saves: the
face is in view at every size, framed alike (the eye's orbit, and the near
and far planes, follow the database's bound), so it covers as much of the
window at each size.

The face is drawn in the drawing's red (255, 0, 0); the overlay's text,
frames and graph and the black background are other colours.

Usage: database_sizes.py VIEWER WORKDIR"""
import os
import subprocess
import sys

import ezdxf
from PIL import Image

SIZES = [("1 cm", 0.01), ("1 m", 1.0), ("1 km", 1000.0)]
LEAST_COVER = 0.10
MOST_APART = 0.10  # the covers' spread, as a share of the largest


def write_face(path, side):
    doc = ezdxf.new()
    doc.modelspace().add_3dface([(0, 0, 0), (side, 0, 0), (side, side, 0), (0, side, 0)],
                                dxfattribs={"color": 1})
    doc.saveas(path)


def red_cover(picture):
    data = Image.open(picture).convert("RGB").tobytes()
    red = sum(1 for k in range(0, len(data), 3) if data[k:k + 3] == b"\xff\0\0")
    return red / (len(data) // 3)


def main():
    viewer, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failed = False
    covers = []
    for name, side in SIZES:
        drawing = os.path.join(work, "face %s.dxf" % name)
        shot = os.path.join(work, "face %s.rgb" % name)
        for f in (drawing, shot):
            if os.path.exists(f):
                os.remove(f)
        write_face(drawing, side)
        run = subprocess.run([viewer, "--frames", "20", "--output", shot, drawing],
                             stdout=subprocess.PIPE, text=True)
        sys.stdout.write(run.stdout)
        if run.returncode != 0:
            print("FAIL: %s: the viewer answered %d" % (name, run.returncode))
            failed = True
            continue
        cover = red_cover(shot)
        covers.append(cover)
        print("database_sizes: a face %s across covers %.3f of the window" % (name, cover))
        if cover < LEAST_COVER:
            print("FAIL: a face %s across covers less than %.2f of the window"
                  % (name, LEAST_COVER))
            failed = True
    if covers and max(covers) - min(covers) > MOST_APART * max(covers):
        print("FAIL: the faces are not framed alike: covers %s" % covers)
        failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
