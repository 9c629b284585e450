#!/usr/bin/env python3
"""Runs the viewer on a DTED level-1 cell that GDAL writes, and checks the
frame it saves: the terrain covers at least a tenth of the window and its
slopes are shaded in different brightness.

The cell lies at 60N 10E (601 longitude lines of 6 arc-seconds, 1201
latitude lines of 3), ridges 2.4 km from trough to crest: placed in
earth-centred axes relative to its first post, its up leans 30 degrees
from +Z. The viewer must fly above it, not beside or below it.

Terrain pixels are those of the viewer's plain lit material under its
warm light (red over green over blue, all three near one another); the
overlay's text, frames and graph are drawn in other colours and do not
count, nor does the black background.

Usage: terrain_view.py VIEWER WORKDIR"""
import os
import subprocess
import sys

import numpy as np
from osgeo import gdal, osr
from PIL import Image

gdal.UseExceptions()

FRAMES = 150
LEAST_COVER = 0.10
LEAST_SPREAD = 12  # brightness levels between the 10th and 90th percentiles


def write_cell(path, south=60, west=10, lines=601, rows=1201):
    """A cell of ridges, 15 km apart, running across it: LINES longitude
    lines of ROWS posts (level 1 below 50 degrees is 1201 x 1201, level 0
    121 x 121)."""
    j, i = np.mgrid[0:rows, 0:lines]
    km_north = j / (rows - 1.0) * 111.2
    km_east = i / (lines - 1.0) * 111.2 * np.cos(np.radians(south + 0.5))
    h = 1500 + 1200 * np.sin((km_east + 0.5 * km_north) * 2 * np.pi / 15.0)
    ds = gdal.GetDriverByName("MEM").Create("", lines, rows, 1, gdal.GDT_Int16)
    ds.SetGeoTransform((west - 0.5 / (lines - 1), 1.0 / (lines - 1), 0,
                        south + 1 + 0.5 / (rows - 1), 0, -1.0 / (rows - 1)))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    ds.SetProjection(srs.ExportToWkt())
    # Raster rows run north to south.
    ds.GetRasterBand(1).WriteArray(h[::-1].astype(np.int16))
    gdal.GetDriverByName("DTED").CreateCopy(path, ds)


def terrain_brightness(picture):
    """The brightness of every pixel of the terrain's colour."""
    data = Image.open(picture).convert("RGB").tobytes()
    out = []
    for k in range(0, len(data), 3):
        r, g, b = data[k], data[k + 1], data[k + 2]
        if r > b and r >= g >= b and g >= 0.85 * r and b >= 0.6 * r:
            out.append((299 * r + 587 * g + 114 * b) // 1000)
    return sorted(out), len(data) // 3


def main():
    viewer, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    cell = os.path.join(work, "n60e010.dt1")
    shot = os.path.join(work, "terrain.rgb")
    for f in (cell, shot):
        if os.path.exists(f):
            os.remove(f)
    write_cell(cell)
    with open(cell, "rb") as f:
        header = f.read(369)
    # GDAL wrote a level-1 cell: 3 and 6 arc-seconds apart, 1201 latitude
    # lines and 601 longitude lines.
    if header[353:369] != b"0030006012010601":
        sys.exit("not the level-1 cell asked for: %r" % header[353:369])
    run = subprocess.run([viewer, "--frames", str(FRAMES), "--output", shot, cell],
                         stdout=subprocess.PIPE, text=True)
    sys.stdout.write(run.stdout)
    if run.returncode != 0:
        sys.exit("viewer failed")
    lum, pixels = terrain_brightness(shot)
    cover = len(lum) / pixels
    spread = lum[len(lum) * 9 // 10] - lum[len(lum) // 10] if lum else 0
    print("terrain_view: the terrain covers %.3f of the window, brightness spread %d"
          % (cover, spread))
    failed = False
    if cover < LEAST_COVER:
        print("FAIL: the terrain covers less than %.2f of the window" % LEAST_COVER)
        failed = True
    if spread < LEAST_SPREAD:
        print("FAIL: the terrain's slopes are not shaded apart (spread %d < %d)"
              % (spread, LEAST_SPREAD))
        failed = True
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
