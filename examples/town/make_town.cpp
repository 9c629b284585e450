// Writes the example OpenFlight database, with the records the loader's
// tests write by hand: a textured terrain patch, buildings of coloured
// faces, a windmill on a degree-of-freedom node and a tower in two levels
// of detail.
//
//   make_town FOLDER
//
// writes FOLDER/town.flt, its texture FOLDER/grass.rgb and the texture's
// attribute file FOLDER/grass.rgb.attr.
#include "flt_files.h"

#include <math.h>
#include <stdio.h>

#include <fstream>
#include <string>
#include <vector>

using namespace flttest;

namespace {

// An uncompressed RGB image in the SGI format: a green checker of n x n.
bool writeGrass(const std::string &path, int n)
{
    Bytes img(512, 0);
    auto be16 = [&](int off, int v) { img[off] = (uint8_t)(v >> 8), img[off + 1] = (uint8_t)v; };
    be16(0, 474);
    img[3] = 1;
    be16(4, 3);
    be16(6, n), be16(8, n), be16(10, 3);
    img[15] = 255;
    for (int c = 0; c < 3; c++)
        for (int y = 0; y < n; y++)
            for (int x = 0; x < n; x++) {
                const bool dark = ((x / 8) + (y / 8)) % 2 != 0;
                const int rgb[3] = {dark ? 60 : 90, dark ? 120 : 160, dark ? 40 : 60};
                img.push_back((uint8_t)rgb[c]);
            }
    std::ofstream o(path, std::ios::binary);
    o.write((const char *)img.data(), (std::streamsize)img.size());
    return (bool)o;
}

// The image's texture attribute file (1,592 bytes, big-endian): repeated
// in both directions and modulating the face's colour, its filters the
// texture's own (the tables' "none": mipmapped minification, bilinear
// magnification). A textured face's image without one would be reported
// at every load.
bool writeGrassAttr(const std::string &path)
{
    Bytes attr(1592, 0);
    auto be32 = [&](int off, uint32_t v) {
        for (int i = 0; i < 4; i++)
            attr[off + i] = (uint8_t)(v >> (24 - 8 * i));
    };
    const int minFilterNone = 7, magFilterNone = 2, repeat = 0, modulate = 0;
    be32(28, minFilterNone);
    be32(32, magFilterNone);
    be32(244, magFilterNone); // alpha
    be32(248, magFilterNone); // colour
    be32(36, repeat);
    be32(40, repeat);
    be32(44, repeat);
    be32(60, modulate);
    std::ofstream o(path, std::ios::binary);
    o.write((const char *)attr.data(), (std::streamsize)attr.size());
    return (bool)o;
}

struct Town {
    VertexPalette pal;
    std::vector<Rec> body;

    // A face of the given vertices (lit, with per-vertex normals).
    void face(const char *name, uint32_t abgr, const std::vector<Vtx> &vs, int texture = -1)
    {
        std::vector<int> offs;
        for (const Vtx &v : vs)
            offs.push_back(pal.add(v));
        Rec f = flttest::face(name, 0, 2, 0, abgr);
        f.u16(28, (uint32_t)(texture & 0xffff));
        body.push_back(f);
        body.push_back(Rec(10, 4));
        body.push_back(vertexList(offs));
        body.push_back(Rec(11, 4));
    }

    // A box over [x0, x1] x [y0, y1] x [z0, z1]: four walls and a roof.
    void box(float x0, float y0, float z0, float x1, float y1, float z1, uint32_t abgr)
    {
        face("wall", abgr, {Vtx(x0, y0, z0).normal(0, -1, 0), Vtx(x1, y0, z0).normal(0, -1, 0),
                            Vtx(x1, y0, z1).normal(0, -1, 0), Vtx(x0, y0, z1).normal(0, -1, 0)});
        face("wall", abgr, {Vtx(x1, y0, z0).normal(1, 0, 0), Vtx(x1, y1, z0).normal(1, 0, 0),
                            Vtx(x1, y1, z1).normal(1, 0, 0), Vtx(x1, y0, z1).normal(1, 0, 0)});
        face("wall", abgr, {Vtx(x1, y1, z0).normal(0, 1, 0), Vtx(x0, y1, z0).normal(0, 1, 0),
                            Vtx(x0, y1, z1).normal(0, 1, 0), Vtx(x1, y1, z1).normal(0, 1, 0)});
        face("wall", abgr, {Vtx(x0, y1, z0).normal(-1, 0, 0), Vtx(x0, y0, z0).normal(-1, 0, 0),
                            Vtx(x0, y0, z1).normal(-1, 0, 0), Vtx(x0, y1, z1).normal(-1, 0, 0)});
        face("roof", abgr, {Vtx(x0, y0, z1).normal(0, 0, 1), Vtx(x1, y0, z1).normal(0, 0, 1),
                            Vtx(x1, y1, z1).normal(0, 0, 1), Vtx(x0, y1, z1).normal(0, 0, 1)});
    }

    void object(const char *name) { body.push_back(named(Rec(4, 28), name)), body.push_back(Rec(10, 4)); }
    void end() { body.push_back(Rec(11, 4)); }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_town FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    if (!writeGrass(dir + "/grass.rgb", 64) || !writeGrassAttr(dir + "/grass.rgb.attr"))
        return 1;
    Town t;

    // The terrain: 16 x 16 gently rolling cells, the grass repeated.
    const int n = 16;
    const float cell = 4.0f;
    auto height = [](float x, float y) { return 0.6f * sinf(0.15f * x) * cosf(0.12f * y); };
    t.object("terrain");
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const float x0 = -32 + cell * i, y0 = -32 + cell * j, x1 = x0 + cell, y1 = y0 + cell;
            t.face("ground", 0xffffffffu,
                   {Vtx(x0, y0, height(x0, y0)).normal(0, 0, 1).tex(x0 / 8, y0 / 8),
                    Vtx(x1, y0, height(x1, y0)).normal(0, 0, 1).tex(x1 / 8, y0 / 8),
                    Vtx(x1, y1, height(x1, y1)).normal(0, 0, 1).tex(x1 / 8, y1 / 8),
                    Vtx(x0, y1, height(x0, y1)).normal(0, 0, 1).tex(x0 / 8, y1 / 8)},
                   0);
        }
    t.end();

    // Buildings along two streets.
    const uint32_t colours[4] = {0xff4060c0u, 0xff80a0d0u, 0xff3050a0u, 0xffa0a0a0u};
    t.object("buildings");
    for (int k = 0; k < 8; k++) {
        const float x = -20.0f + 6.0f * k, h = 3.0f + (float)(k % 3) * 2.5f;
        t.box(x, -10, 0, x + 4, -6, h, colours[k % 4]);
        t.box(x, 6, 0, x + 4, 10, h + 1, colours[(k + 1) % 4]);
    }
    t.end();

    // A windmill: its sails on a degree-of-freedom node.
    t.body.push_back(named(Rec(14, 384), "mill"));
    t.body.push_back(Rec(10, 4));
    t.object("sails");
    t.box(20, -1, 6, 21, 1, 14, 0xffe0e0e0u);
    t.box(16, -1, 9.5f, 25, 1, 10.5f, 0xffe0e0e0u);
    t.end();
    t.body.push_back(Rec(11, 4));
    t.object("millbody");
    t.box(19, -2, 0, 22, 2, 8, 0xff2080c0u);
    t.end();

    // A tower: detailed near, a single block far.
    t.body.push_back(named(Rec(73, 80).f64(16, 120).f64(24, 0).f64(40, -20).f64(48, 20).f64(56, 5),
                           "towernear"));
    t.body.push_back(Rec(10, 4));
    t.object("steps");
    for (int s = 0; s < 4; s++)
        t.box(-22 + s * 0.5f, 18 + s * 0.5f, 3.0f * s, -18 - s * 0.5f, 22 - s * 0.5f,
              3.0f * (s + 1), 0xff70b0e0u);
    t.end();
    t.body.push_back(Rec(11, 4));
    t.body.push_back(named(Rec(73, 80).f64(16, 1000).f64(24, 120).f64(40, -20).f64(48, 20).f64(56, 5),
                           "towerfar"));
    t.body.push_back(Rec(10, 4));
    t.object("block");
    t.box(-22, 18, 0, -18, 22, 12, 0xff70b0e0u);
    t.end();
    t.body.push_back(Rec(11, 4));

    Rec texture(64, 216);
    const char name[] = "grass.rgb";
    for (size_t i = 0; i < sizeof name - 1; i++)
        texture.b[4 + i] = (uint8_t)name[i];
    std::vector<Rec> recs{Rec(1, 132).u32(12, 1570).u16(60, 1), texture};
    append(recs, t.pal.recs);
    recs.push_back(named(Rec(2, 44), "town"));
    recs.push_back(Rec(10, 4));
    append(recs, t.body);
    recs.push_back(Rec(11, 4));
    const Bytes bytes = join(recs);
    std::ofstream o(dir + "/town.flt", std::ios::binary);
    o.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    if (!o)
        return 1;
    printf("make_town: wrote %s/town.flt\n", dir.c_str());
    return 0;
}
