"""Elevation files and the points numpy expects of them, and second opinions
on terrains built over grids.

  gdal DIR        numpy grids with void posts written by gdal_translate: geo.dem
                  (arc-seconds), utm.dem (UTM metres), thin.dem (UTM, 2 x 1500
                  posts), cell.dt0 (a DTED level-0 cell)
  long DIR        DIR/long.dem, 2 x 100,000 posts written by gdal_translate (its
                  elevation counts fill their fields), and its points as below
  points FILE     the heights GDAL reads (gdallocationinfo) at the posts numpy
                  wrote (FILE.posts), voids filled from their neighbours, placed
                  by numpy relative to the origin: "nx ny voids lowest" (the
                  lowest valid height), then "x y z" per point, row by row
  wgs84           gdaltransform's EPSG:4979 to EPSG:4978: "lat lon h X Y Z" (radians)
  cases DIR       hand-written files of the edge cases; per file
                  "case NAME FILE nx ny" and its points as above
  heights FILE    FILE: nx, ny (int32), the grid's points (float32 x y z, row by
                  row), a count and query points (float32 x y): the height of
                  each on the grid's own triangles (each cell cut from its
                  (i + 1, j) corner to its (i, j + 1) corner), one a line
  drawn DIR..     each DIR: gsets.bin (a terrain evaluation's geosets) and
                  domain.txt (x0 y0 x1 y1): checks the triangles drawn cover the
                  domain once, facing up, every edge inside it shared by two
                  (triangles without area in x, y are left out); a summary line,
                  or "FAIL <n> <why>" lines
"""
import os
import struct
import subprocess
import sys

import numpy as np
from osgeo import gdal, osr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "zt",
                                "terrain"))
import terrain_oracle  # noqa: E402  (its readers of geosets)

gdal.UseExceptions()

VOID = -32767


def fill_voids(h, void):
    """Each void post the mean of the nearest valid posts along its row and
    its column; posts with none take, in a second round, the mean over the
    posts the first round filled."""
    h = np.array(h, dtype=np.float64)
    valid = ~np.asarray(void, dtype=bool)
    if not valid.any():
        return None
    for _ in range(2):
        todo = np.argwhere(~valid)
        if not len(todo):
            break
        new = {}
        for j, i in todo:
            near = []
            row, col = np.nonzero(valid[j])[0], np.nonzero(valid[:, i])[0]
            for line, at, pick in ((row, i, lambda k: h[j, k]), (col, j, lambda k: h[k, i])):
                before, after = line[line < at], line[line > at]
                if len(before):
                    near.append(pick(before[-1]))
                if len(after):
                    near.append(pick(after[0]))
            if near:
                new[(j, i)] = sum(near) / len(near)
        for (j, i), v in new.items():
            h[j, i] = v
            valid[j, i] = True
    return h


def wgs84(lat, lon, h):
    n = 6378137.0 / np.sqrt(1.0 - 0.00669437999013 * np.sin(lat) ** 2)
    return np.stack([(n + h) * np.cos(lat) * np.cos(lon), (n + h) * np.cos(lat) * np.sin(lon),
                     (n * 0.99330562000987 + h) * np.sin(lat)], axis=-1)


def ascii_grid(path, heights, west, south, cell):
    rows, cols = heights.shape
    with open(path, "w") as f:
        f.write("ncols %d\nnrows %d\nxllcorner %.10f\nyllcorner %.10f\ncellsize %.12f\n"
                "NODATA_value %d\n" % (cols, rows, west, south, cell, VOID))
        for r in heights:
            f.write(" ".join(str(int(v)) for v in r) + "\n")


def translate(args):
    subprocess.run(["gdal_translate", "-q"] + args, check=True)


def write_gdal(folder):
    rng = np.random.default_rng(76)
    asc = os.path.join(folder, "g.asc")

    def posts(name, west, south, step, geographic, nx, ny):
        # Where numpy put the posts: the first (south-west) post, the spacing
        # and the count.
        with open(os.path.join(folder, name + ".posts"), "w") as f:
            f.write("%r %r %r %d %d %d\n" % (west, south, step, geographic, nx, ny))

    # 17 x 9 posts, 3 arc-seconds apart: rows of the raster run north to
    # south. Voids: the south end of a profile (its first elevations, which
    # follow the profile's maximum without a blank), the north end of
    # another, a whole profile, a post inside.
    cell = 3.0 / 3600
    h = rng.integers(-120, 2500, (9, 17))
    h[6:, 3] = VOID
    h[:3, 5] = VOID
    h[:, 9] = VOID
    h[4, 12] = VOID
    ascii_grid(asc, h, -105.0, 40.0, cell)
    translate(["-of", "USGSDEM", "-a_srs", "EPSG:4326", asc, os.path.join(folder, "geo.dem")])
    posts("geo.dem", -105.0 + cell / 2, 40.0 + cell / 2, cell, 1, 17, 9)
    # Voids at the south end of the first profile and along a row.
    h = rng.integers(-40, 900, (13, 5))
    h[10:, 0] = VOID
    h[6, :4] = VOID
    ascii_grid(asc, h, 499985.0, 4399985.0, 30.0)
    translate(["-of", "USGSDEM", "-a_srs", "EPSG:32613", asc, os.path.join(folder, "utm.dem")])
    posts("utm.dem", 500000.0, 4400000.0, 30.0, 0, 5, 13)
    # A thin grid: 2 x 1500 posts, a void in each profile.
    h = rng.integers(-40, 900, (1500, 2))
    h[700, 0] = VOID
    h[1499, 1] = VOID
    ascii_grid(asc, h, 499985.0, 4399985.0, 30.0)
    translate(["-of", "USGSDEM", "-a_srs", "EPSG:32613", asc, os.path.join(folder, "thin.dem")])
    posts("thin.dem", 500000.0, 4400000.0, 30.0, 0, 2, 1500)
    # A level-0 cell: 121 x 121 posts, 30 arc-seconds apart, a void patch
    # and a void corner.
    cell = 30.0 / 3600
    h = rng.integers(-300, 4000, (121, 121))
    h[40:47, 60:70] = VOID
    h[118:, :2] = VOID
    ascii_grid(asc, h, -105.0041667, 39.9958333, cell)
    translate(["-of", "DTED", "-a_srs", "EPSG:4326", "-a_ullr", "-105.0041667", "41.0041667",
               "-103.9958333", "39.9958333", asc, os.path.join(folder, "cell.dt0")])
    posts("cell.dt0", -105.0, 40.0, cell, 1, 121, 121)
    os.remove(asc)


def write_long(folder):
    """long.dem: 2 x 100,000 posts (UTM metres, 30 m apart) written by
    gdal_translate, whose profiles' six-digit elevation counts leave no blank
    before them; the points numpy put there, relative to the first post, as
    "points" prints them."""
    ny = 100000
    h = np.random.default_rng(77).integers(-40, 900, (ny, 2))
    asc, dem = os.path.join(folder, "long.asc"), os.path.join(folder, "long.dem")
    ascii_grid(asc, h, 499985.0, 4399985.0, 30.0)
    # GDAL writes the file whole, then fails to open what it wrote (its
    # reader takes the glued fields for a damaged record) and says so.
    subprocess.run(["gdal_translate", "-q", "-of", "USGSDEM", "-a_srs", "EPSG:32613", asc, dem],
                   stderr=subprocess.DEVNULL)
    os.remove(asc)
    # Row 1, column 1, 100000 elevations, 1 column: the count glued on.
    with open(dem, "rb") as f:
        f.seek(1024)
        assert f.read(24) == b"     1     1100000     1", "not the profile GDAL writes"
    assert os.path.getsize(dem) > 2 * 6 * ny
    j, i = np.mgrid[0:ny, 0:2]
    p = np.stack([30.0 * i, 30.0 * j, h[::-1]], axis=-1)
    print_points(2, ny, p.reshape(-1, 3), 0, int(h.min()))


def gdal_points(path):
    ds = gdal.Open(path)
    gt = ds.GetGeoTransform()
    with open(path + ".posts") as f:
        west, south, step, geographic, nx, ny = f.read().split()
    west, south, step = float(west), float(south), float(step)
    nx, ny = int(nx), int(ny)
    j, i = np.mgrid[0:ny, 0:nx]
    x = west + i * step
    y = south + j * step
    # The raster pixel of each post (GDAL's reader may add rows around
    # them); row 0 of the grid is the southern one.
    cols = np.rint((x - gt[0]) / gt[1] - 0.5).astype(int)
    rows = np.rint((y - gt[3]) / gt[5] - 0.5).astype(int)
    query = "".join("%d %d\n" % (c, r) for c, r in zip(cols.ravel(), rows.ravel()))
    out = subprocess.run(["gdallocationinfo", "-valonly", path], input=query, text=True,
                         capture_output=True, check=True).stdout.split()
    h = np.array([float(v) for v in out]).reshape(ny, nx)
    void = h == VOID
    lowest = h[~void].min()
    h = fill_voids(h, void)
    if int(geographic):
        lat, lon = np.radians(y), np.radians(x)
        p = wgs84(lat, lon, h) - wgs84(lat[0, 0], lon[0, 0], 0.0)
    else:
        p = np.stack([x - x[0, 0], y - y[0, 0], h], axis=-1)
    return nx, ny, p.reshape(-1, 3), int(void.sum()), lowest


def print_points(nx, ny, p, *extra):
    print(nx, ny, *extra)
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
    # Rows beyond a profile's ends and its -32767s are void.
    h, void = np.zeros((ny, nx)), np.ones((ny, nx), dtype=bool)
    for i, (_, _, datum, e) in enumerate(profiles):
        for k, v in enumerate(e):
            if v != VOID:
                j = first[i] - lo + k
                h[j, i], void[j, i] = (zres * v + num(datum)) * efac, False
    h = fill_voids(h, void)
    pts = np.zeros((ny, nx, 3))
    for i, (x, _, _, _) in enumerate(profiles):
        for j in range(ny):
            y = ymin + j * yres
            if plan in (0, 3):
                pts[j, i] = wgs84(y * fac, num(x) * fac, h[j, i])
            else:
                pts[j, i] = (num(x) * fac, y * fac, h[j, i])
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
    h = np.array([[-(e & 0x7FFF) if e & 0x8000 else e for e in line] for line in elevations],
                 dtype=np.float64).T
    h = fill_voids(h, h == VOID)
    pts = np.zeros((ny, nx, 3))
    for i in range(nx):
        for j in range(ny):
            pts[j, i] = wgs84(lat0 + j * dlat, lon0 + i * dlon, h[j, i])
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
    # Voids: -32767 (the first against the profile's maximum without a
    # blank), a whole profile, rows beyond a profile's ends.
    voids = [("0.0", "0.0", "0.0", [VOID, 5, 7, VOID]), ("10.0", "0.0", "0.0", [VOID] * 4),
             ("20.0", "3.0", "1.0", [4, VOID, 9])]
    path = os.path.join(folder, "voids.dem")
    with open(path, "wb") as f:
        f.write(dem_bytes(2, 2, "3.0", "1.0", voids))
    table.append(("voids", path, dem_points(2, 2, 3.0, 1.0, voids)))
    for name, path, (nx, ny, p) in table:
        print("case", name.replace(" ", "_"), path, nx, ny)
        for v in p:
            print("%.6f %.6f %.6f" % tuple(v))


def grid_heights(path):
    data = open(path, "rb").read()
    nx, ny = struct.unpack_from("=2i", data, 0)
    p = np.frombuffer(data, dtype="=f4", count=3 * nx * ny, offset=8).reshape(ny, nx, 3)
    p = p.astype(np.float64)
    at = 8 + 12 * nx * ny
    (n,) = struct.unpack_from("=i", data, at)
    q = np.frombuffer(data, dtype="=f4", count=2 * n, offset=at + 4).reshape(n, 2)
    q = q.astype(np.float64)
    xs, ys = p[0, :, 0], p[:, 0, 1]
    for x, y in q:
        i = min(max(int(np.searchsorted(xs, x, side="right")) - 1, 0), nx - 2)
        j = min(max(int(np.searchsorted(ys, y, side="right")) - 1, 0), ny - 2)
        fx = (x - xs[i]) / (xs[i + 1] - xs[i])
        fy = (y - ys[j]) / (ys[j + 1] - ys[j])
        if fx + fy <= 1:
            tri = p[j, i], p[j, i + 1], p[j + 1, i]
        else:
            tri = p[j, i + 1], p[j + 1, i + 1], p[j + 1, i]
        a, b, c = tri
        # Barycentric weights in x, y, then the height.
        m = np.array([[b[0] - a[0], c[0] - a[0]], [b[1] - a[1], c[1] - a[1]]])
        u, v = np.linalg.solve(m, [x - a[0], y - a[1]])
        print(repr(float(a[2] + u * (b[2] - a[2]) + v * (c[2] - a[2]))))


def drawn(folders):
    for number, folder in enumerate(folders):
        fails = []
        x0, y0, x1, y1 = (np.float32(v) for v in open(os.path.join(folder, "domain.txt")).read().split())
        tris = []
        for g in terrain_oracle.read_gsets(folder):
            if len(g["index"]):
                corners = g["index"][terrain_oracle.strip_triangles(g["lengths"])]
                tris.append(g["coords"][corners])
        tris = np.concatenate(tris) if tris else np.zeros((0, 3, 3), dtype=np.float32)
        p = tris[:, :, :2].astype(np.float64)
        twice = (p[:, 1, 0] - p[:, 0, 0]) * (p[:, 2, 1] - p[:, 0, 1]) - \
            (p[:, 1, 1] - p[:, 0, 1]) * (p[:, 2, 0] - p[:, 0, 0])
        for t in np.nonzero(twice < 0)[0][:5]:
            fails.append("triangle %r faces down" % tris[t].tolist())
        flat = int((twice == 0).sum())
        tris, twice = tris[twice > 0], twice[twice > 0]
        xy = tris[:, :, :2]
        if ((xy[:, :, 0] < x0) | (xy[:, :, 0] > x1) | (xy[:, :, 1] < y0) |
                (xy[:, :, 1] > y1)).any():
            fails.append("a triangle leaves the domain")
        area, domain = float(twice.sum()) / 2, float(x1 - x0) * float(y1 - y0)
        if abs(area - domain) > 1e-5 * domain:
            fails.append("triangles cover %r of %r" % (area, domain))
        # Edges by the bits of their ends: each direction once, each edge
        # inside the domain in both directions, one on its border once.
        keys = np.ascontiguousarray(tris).view(np.uint32).reshape(len(tris), 3, 3)
        ends = [tuple(map(tuple, keys[:, k])) for k in range(3)]
        directed = {}
        for k in range(3):
            for a, b in zip(ends[k], ends[(k + 1) % 3]):
                directed[(a, b)] = directed.get((a, b), 0) + 1
        for (a, b), n in directed.items():
            if n > 1 and len(fails) < 20:
                fails.append("edge %r used %d times one way" % ((a, b), n))
            if (b, a) in directed:
                continue
            pa = np.array(a, dtype=np.uint32).view(np.float32)
            pb = np.array(b, dtype=np.uint32).view(np.float32)
            along = any((pa[c] == v and pb[c] == v) for c, v in ((0, x0), (0, x1), (1, y0),
                                                                  (1, y1)))
            if not along and len(fails) < 20:
                fails.append("edge %r - %r has no other side" % (pa.tolist(), pb.tolist()))
        for line in fails:
            print("FAIL %d %s" % (number, line))
        print("%d triangles %d without area %d" % (number, len(tris), flat))


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "gdal":
        write_gdal(sys.argv[2])
    elif cmd == "long":
        write_long(sys.argv[2])
    elif cmd == "points":
        print_points(*gdal_points(sys.argv[2]))
    elif cmd == "heights":
        grid_heights(sys.argv[2])
    elif cmd == "drawn":
        drawn(sys.argv[2:])
    elif cmd == "wgs84":
        transform()
    elif cmd == "cases":
        cases(sys.argv[2])
