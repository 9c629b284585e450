"""Elevation files and the points numpy expects of them.

  gdal DIR        numpy grids written by gdal_translate: geo.dem (arc-seconds),
                  utm.dem (UTM metres), cell.dted (a DTED level-0 cell)
  points FILE     the heights GDAL reads (gdallocationinfo) at the posts numpy
                  wrote (FILE.posts), placed by numpy relative to the origin:
                  "nx ny", then "x y z" per point, row by row
  wgs84           gdaltransform's EPSG:4979 to EPSG:4978: "lat lon h X Y Z" (radians)
  cases DIR       hand-written files of the edge cases; per file
                  "case NAME FILE nx ny" and its points as above
"""
import os
import struct
import subprocess
import sys

import numpy as np
from osgeo import gdal, osr

gdal.UseExceptions()


def wgs84(lat, lon, h):
    n = 6378137.0 / np.sqrt(1.0 - 0.00669437999013 * np.sin(lat) ** 2)
    return np.stack([(n + h) * np.cos(lat) * np.cos(lon), (n + h) * np.cos(lat) * np.sin(lon),
                     (n * 0.99330562000987 + h) * np.sin(lat)], axis=-1)


def ascii_grid(path, heights, west, south, cell):
    rows, cols = heights.shape
    with open(path, "w") as f:
        f.write("ncols %d\nnrows %d\nxllcorner %.10f\nyllcorner %.10f\ncellsize %.12f\n"
                "NODATA_value -32768\n" % (cols, rows, west, south, cell))
        for r in heights:
            f.write(" ".join(str(int(v)) for v in r) + "\n")


def translate(args):
    subprocess.run(["gdal_translate", "-q"] + args, check=True)


def write_gdal(folder):
    rng = np.random.default_rng(76)
    asc = os.path.join(folder, "g.asc")

    def posts(name, west, south, step, geographic):
        # Where numpy put the posts: the first (south-west) post and the spacing.
        with open(os.path.join(folder, name + ".posts"), "w") as f:
            f.write("%r %r %r %d\n" % (west, south, step, geographic))

    # 17 x 9 posts, 3 arc-seconds apart: rows of the raster run north to south.
    cell = 3.0 / 3600
    ascii_grid(asc, rng.integers(-120, 2500, (9, 17)), -105.0, 40.0, cell)
    translate(["-of", "USGSDEM", "-a_srs", "EPSG:4326", asc, os.path.join(folder, "geo.dem")])
    posts("geo.dem", -105.0 + cell / 2, 40.0 + cell / 2, cell, 1)
    ascii_grid(asc, rng.integers(-40, 900, (13, 5)), 499985.0, 4399985.0, 30.0)
    translate(["-of", "USGSDEM", "-a_srs", "EPSG:32613", asc, os.path.join(folder, "utm.dem")])
    posts("utm.dem", 500000.0, 4400000.0, 30.0, 0)
    # A level-0 cell: 121 x 121 posts, 30 arc-seconds apart.
    cell = 30.0 / 3600
    ascii_grid(asc, rng.integers(-300, 4000, (121, 121)), -105.0041667, 39.9958333, cell)
    translate(["-of", "DTED", "-a_srs", "EPSG:4326", "-a_ullr", "-105.0041667", "41.0041667",
               "-103.9958333", "39.9958333", asc, os.path.join(folder, "cell.dt0")])
    # The dted plug-in serves the extension dted.
    os.rename(os.path.join(folder, "cell.dt0"), os.path.join(folder, "cell.dted"))
    posts("cell.dted", -105.0, 40.0, cell, 1)
    os.remove(asc)


def gdal_points(path):
    ds = gdal.Open(path)
    nodata = ds.GetRasterBand(1).GetNoDataValue()
    cols, rows = np.meshgrid(np.arange(ds.RasterXSize), np.arange(ds.RasterYSize))
    query = "".join("%d %d\n" % (c, r) for c, r in zip(cols.ravel(), rows.ravel()))
    out = subprocess.run(["gdallocationinfo", "-valonly", path], input=query, text=True,
                         capture_output=True, check=True).stdout.split()
    h = np.array([float(v) for v in out]).reshape(ds.RasterYSize, ds.RasterXSize)
    # Rows and columns GDAL's reader adds around the posts hold no data;
    # row 0 of the grid is the southern one.
    keep_rows = ~np.all(h == nodata, axis=1)
    keep_cols = ~np.all(h == nodata, axis=0)
    h = h[keep_rows][:, keep_cols][::-1]
    ny, nx = h.shape
    with open(path + ".posts") as f:
        west, south, step, geographic = f.read().split()
    j, i = np.mgrid[0:ny, 0:nx]
    x = float(west) + i * float(step)
    y = float(south) + j * float(step)
    if int(geographic):
        lat, lon = np.radians(y), np.radians(x)
        p = wgs84(lat, lon, h) - wgs84(lat[0, 0], lon[0, 0], 0.0)
    else:
        p = np.stack([x - x[0, 0], y - y[0, 0], h], axis=-1)
    return nx, ny, p.reshape(-1, 3)


def print_points(nx, ny, p):
    print(nx, ny)
    for v in p:
        print("%.6f %.6f %.6f" % tuple(v))


def transform():
    pts = [(40.0, -105.0, 100.0), (-45.0, 10.5, -300.0), (89.9, 179.0, 8000.0),
           (-0.001, -0.002, 0.0), (12.25, 123.75, 4321.5)]
    query = "".join("%r %r %r\n" % (lon, lat, h) for lat, lon, h in pts)
    out = subprocess.run(["gdaltransform", "-s_srs", "EPSG:4979", "-t_srs", "EPSG:4978"],
                         input=query, text=True, capture_output=True, check=True).stdout.split()
    for k, (lat, lon, h) in enumerate(pts):
        print("%.17g %.17g %.17g %s %s %s" % ((np.radians(lat), np.radians(lon), h) +
                                             tuple(out[3 * k:3 * k + 3])))


# ---- hand-written files ----

def field(value, width):
    text = value if isinstance(value, str) else str(value)
    assert len(text) <= width
    return text.rjust(width)


def dem_bytes(plan, elev, yres, zres, profiles, reals="D", rows=1, columns=None):
    """profiles: (x, y, datum, [elevations])."""
    h = bytearray(b" " * 1024)

    def put(at, width, value):
        h[at:at + width] = field(value, width).encode()

    put(528, 6, plan)
    put(534, 6, elev)
    put(786, 24, "0.0")
    put(816, 12, "1.0")
    put(828, 12, yres)
    put(840, 12, zres)
    put(852, 6, rows)
    put(858, 6, len(profiles) if columns is None else columns)
    out = bytes(h)
    for i, (x, y, datum, e) in enumerate(profiles):
        text = "%6d%6d%6d%6d %s %s %s %s %s" % (1, i + 1, len(e), 1, x, y, datum, "0.0", "0.0")
        text += "".join("%6d" % v for v in e)
        out += text.ljust(-(-len(text) // 1024) * 1024).encode()
    return out


def dem_points(plan, elev, yres, zres, profiles):
    fac = {0: 1.0, 1: 0.3048, 2: 1.0, 3: np.pi / 648000}[plan]
    efac = {1: 0.3048, 2: 1.0}[elev]
    num = lambda s: float(s.replace("D", "E"))
    first = [int(np.sign(num(y) / yres) * np.floor(abs(num(y) / yres) + 0.5))
             for _, y, _, _ in profiles]
    lo = min(first)
    hi = max(f + len(p[3]) - 1 for f, p in zip(first, profiles))
    ymin = min(num(y) for _, y, _, _ in profiles)
    ny, nx = hi - lo + 1, len(profiles)
    pts = np.zeros((ny, nx, 3))
    for i, (x, _, datum, e) in enumerate(profiles):
        for j in range(ny):
            k = j - (first[i] - lo)
            z = zres * e[k] + num(datum) if 0 <= k < len(e) else num(datum)
            y = ymin + j * yres
            if plan in (0, 3):
                pts[j, i] = wgs84(y * fac, num(x) * fac, z * efac)
            else:
                pts[j, i] = (num(x) * fac, y * fac, z * efac)
    if plan in (0, 3):
        origin = wgs84(ymin * fac, num(profiles[0][0]) * fac, 0.0)
    else:
        origin = np.array([num(profiles[0][0]) * fac, ymin * fac, 0.0])
    return nx, ny, (pts - origin).reshape(-1, 3)


def dted_bytes(lat, lon, step, elevations, orientation="0000000.0"):
    """lat, lon: (degrees, minutes, seconds, tenths, hemisphere); elevations:
    raw 16-bit words, one list per longitude line."""
    h = bytearray(b" " * 3428)
    h[0:3] = b"UHL"
    h[80:83] = b"DSI"
    h[265:274] = ("%02d%02d%02d.%d%s" % lat).encode()
    h[274:284] = ("%03d%02d%02d.%d%s" % lon).encode()
    h[344:353] = orientation.encode()
    h[353:361] = ("%04d%04d" % step).encode()
    h[361:369] = ("%04d%04d" % (len(elevations[0]), len(elevations))).encode()
    out = bytes(h)
    for i, line in enumerate(elevations):
        out += b"\xaa" + bytes(7) + struct.pack(">%dH" % len(line), *line) + bytes(4)
    return out


def dted_points(lat, lon, step, elevations):
    def angle(a, neg):
        r = ((a[0] * 3600 + a[1] * 60 + a[2]) * 10 + a[3]) * np.pi / 6480000
        return -r if a[4] == neg else r
    lat0, lon0 = angle(lat, "S"), angle(lon, "W")
    dlat, dlon = step[0] * np.pi / 6480000, step[1] * np.pi / 6480000
    nx, ny = len(elevations), len(elevations[0])
    pts = np.zeros((ny, nx, 3))
    for i, line in enumerate(elevations):
        for j, e in enumerate(line):
            z = -(e & 0x7FFF) if e & 0x8000 else e
            pts[j, i] = wgs84(lat0 + j * dlat, lon0 + i * dlon, z)
    return nx, ny, (pts - wgs84(lat0, lon0, 0.0)).reshape(-1, 3)


def cases(folder):
    table = []
    # Reals with D exponents; y resolution 3: rows from y (15 is row 5,
    # -16.5 row -6); profiles of different lengths; signed elevations.
    dem = [
        ("D exponents, planar metres", 2, 2, 3.0, 1.0,
         [("0.100000D+02", "0.150000D+02", "0.500000D+01", [1, 2, 3]),
          ("0.130000D+02", "0.150000D+02", "-0.250000D+01", [-4, 5, -6])]),
        ("rows from y, ragged profiles, feet", 1, 1, 3.0, 2.0,
         [("100.0", "15.0", "7.0", [10, 20, 30]),
          ("103.0", "-16.5", "-2.0", [-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13]),
          ("106.0", "3.0", "0.0", [5])]),
        ("arc-seconds, south and west", 3, 2, 3.0, 0.5,
         [("-0.3780000D+06", "-0.1620000D+06", "0.0", [100, -200, 300]),
          ("-0.3779970D+06", "-0.1620000D+06", "10.0", [1, 2, 3]),
          ("-0.3779940D+06", "-0.1619970D+06", "-10.0", [4, 5])]),
        ("radians", 0, 2, 0.0001, 1.0,
         [("0.5", "0.7", "0.0", [1, 2]), ("0.5001", "0.7", "0.0", [3, 4])]),
    ]
    for k, (name, plan, elev, yres, zres, profiles) in enumerate(dem):
        path = os.path.join(folder, "case%d.dem" % k)
        with open(path, "wb") as f:
            f.write(dem_bytes(plan, elev, "%.6fD+00" % yres if k == 0 else repr(yres),
                              repr(zres), profiles))
        table.append((name, path, dem_points(plan, elev, yres, zres, profiles)))
    dted = [
        ("sign and magnitude, north and east", (45, 0, 0, 0, "N"), (10, 30, 0, 5, "E"), (300, 300),
         [[0x8005, 0xFFFF, 17], [0x7FFF, 0, 0x8000]]),
        ("south and west", (45, 0, 0, 0, "S"), (105, 0, 0, 0, "W"), (30, 60),
         [[1, 2, 3, 4], [5, 6, 7, 8], [9, 10, 0x8001, 12]]),
    ]
    for k, (name, lat, lon, step, el) in enumerate(dted):
        path = os.path.join(folder, "case%d.dted" % k)
        with open(path, "wb") as f:
            f.write(dted_bytes(lat, lon, step, el))
        table.append((name, path, dted_points(lat, lon, step, el)))
    for name, path, (nx, ny, p) in table:
        print("case", name.replace(" ", "_"), path, nx, ny)
        for v in p:
            print("%.6f %.6f %.6f" % tuple(v))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "gdal":
        write_gdal(sys.argv[2])
    elif cmd == "points":
        print_points(*gdal_points(sys.argv[2]))
    elif cmd == "wgs84":
        transform()
    elif cmd == "cases":
        cases(sys.argv[2])
