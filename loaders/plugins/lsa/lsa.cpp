// The lsa loader: triangles, quadrilaterals and strips with a packed
// colour per vertex, as unlit polygons.
#include <ztdplugins.h>
#include <ztNotify.h>

#include "common/plugin.h"

#include <GL/gl.h>

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const char *const kEntry = "ztdLoadFile_lsa";

struct Vertex {
    float xyz[3] = {0, 0, 0};
    int packed = 0;
};

void unpackColor(float *rgba, int packed)
{
    rgba[0] = (float)(packed & 0xff) / 255.0f;
    rgba[1] = (float)((packed >> 8) & 0xff) / 255.0f;
    rgba[2] = (float)((packed >> 16) & 0xff) / 255.0f;
    rgba[3] = 1.0f;
}

struct Load : ztplugin::Source {
    std::string line;
    long vertices = 0, polygons = 0, unknown = 0;

    // The next significant line (blank lines and those starting with
    // '#', '!' or '$' are skipped), or NULL at the end of the file.
    const char *readLine()
    {
        while (ztplugin::readLine(file, line)) {
            const char *p = line.c_str();
            while (isspace((unsigned char)*p))
                p++;
            if (*p != '\0' && *p != '#' && *p != '!' && *p != '$')
                return line.c_str();
        }
        return NULL;
    }

    void add(const Vertex *const *v, int n)
    {
        for (int i = 0; i < n; i++) {
            memcpy(geom->coords[i].vec, v[i]->xyz, sizeof v[i]->xyz);
            unpackColor(geom->colors[i].vec, v[i]->packed);
        }
        geom->numVerts = n;
        geom->primtype = ZTD_POLYGON;
        geom->cbind = ZTD_PER_VERTEX;
        geom->nbind = ZTD_OFF;
        geom->tbind = ZTD_OFF;
        ztdAddBldrGeom(geom, 1);
        vertices += n;
        polygons += n - 2;
    }

    // A strip of n vertices, one a line; `even` is the order of the
    // triangle closed by an even vertex: (k-2, k-1, k) when true.
    void strip(long n, bool even)
    {
        Vertex ring[3];
        long k = 0;
        for (; k < n; k++) {
            const char *p = readLine();
            if (p == NULL)
                break;
            Vertex &v = ring[k % 3];
            v = Vertex();
            sscanf(p, "%f %f %f %d", &v.xyz[0], &v.xyz[1], &v.xyz[2], &v.packed);
            if (k < 2)
                continue;
            const Vertex *a = &ring[(k - 2) % 3], *b = &ring[(k - 1) % 3], *c = &v;
            const bool forward = (k % 2 == 0) == even;
            const Vertex *tri[3] = {a, forward ? b : c, forward ? c : b};
            add(tri, 3);
        }
        if (k < n)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "%s: strip of %ld vertices ends after %ld at the end of the file", kEntry,
                     n, k);
    }

    void read()
    {
        for (int i = 0; i < 5; i++)
            if (readLine() == NULL)
                return;
        while (const char *p = readLine()) {
            char word[256] = "";
            Vertex v[4];
            sscanf(p, "%255s %f %f %f %d %f %f %f %d %f %f %f %d %f %f %f %d", word, &v[0].xyz[0],
                   &v[0].xyz[1], &v[0].xyz[2], &v[0].packed, &v[1].xyz[0], &v[1].xyz[1],
                   &v[1].xyz[2], &v[1].packed, &v[2].xyz[0], &v[2].xyz[1], &v[2].xyz[2],
                   &v[2].packed, &v[3].xyz[0], &v[3].xyz[1], &v[3].xyz[2], &v[3].packed);
            const Vertex *all[4] = {&v[0], &v[1], &v[2], &v[3]};
            long n = 0;
            if (strcmp(word, "t") == 0) {
                add(all, 3);
            } else if (strcmp(word, "q") == 0) {
                add(all, 4);
            } else if ((word[0] == 't' || word[0] == 'q') && word[1] == 'm') {
                sscanf(p, "%*255s %ld", &n);
                strip(n, word[0] == 't');
            } else {
                ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: unrecognized: %s", kEntry, p);
                unknown++;
            }
        }
    }
};

} // namespace

static ztNode *loadLsa(const char *fileName)
{
    Load load;
    if (!load.open(kEntry, fileName, 4))
        return NULL;
    ztdBldrStateMode(ZTD_STATE_LIGHTING, 0);
    ztdBldrStateMode(ZTD_STATE_CULLFACE, GL_BACK);
    ztdBldrMode(ZTD_COMPUTE_NORMALS, 0);
    ztdBldrMode(ZTD_AUTO_ORIENT, 0);
    load.read();
    load.close();
    std::vector<ztplugin::Stat> stats = {{"    Input vertices:     %8ld", load.vertices},
                                         {"    Input polygons:     %8ld", load.polygons}};
    if (load.unknown > 0)
        stats.push_back({"    Unknown commands:   %8ld", load.unknown});
    ztNode *root = ztplugin::finish(kEntry, fileName, stats);
    ztdResetBldrGeometry();
    return root;
}

// No exception leaves the entry: one ends the load as a failure.
extern "C" ztNode *ztdLoadFile_lsa(const char *fileName)
{
    return ztplugin::guarded(kEntry, fileName, loadLsa);
}
