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

// The unknown lines held, at most, until the first command shows the
// file is an lsa file.
const size_t kHeldLines = 100;

struct Load : ztplugin::Source {
    std::string line;
    long vertices = 0, polygons = 0, unknown = 0;
    bool header = false;   // the five header lines were there
    bool commands = false; // a command was read
    // The first unknown lines before the first command: a file of none
    // (another format's) is reported once, not line by line.
    std::vector<std::string> held;

    void unrecognized(const char *p)
    {
        unknown++;
        if (commands)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: unrecognized: %s", kEntry, p);
        else if (held.size() < kHeldLines)
            held.emplace_back(p, strnlen(p, ZT_NFY_BUFSIZE)); // what a message shows
    }

    // A command: the unknown lines before the first are reported then.
    void command()
    {
        if (commands)
            return;
        commands = true;
        for (const std::string &l : held)
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: unrecognized: %s", kEntry, l.c_str());
        if (unknown > (long)held.size())
            ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                     "%s: %s: %ld more unrecognized lines before its first command", kEntry,
                     fileName, unknown - (long)held.size());
        std::vector<std::string>().swap(held);
    }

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
        header = true;
        while (const char *p = readLine()) {
            char word[256] = "";
            Vertex v[4];
            sscanf(p, "%255s %f %f %f %d %f %f %f %d %f %f %f %d %f %f %f %d", word, &v[0].xyz[0],
                   &v[0].xyz[1], &v[0].xyz[2], &v[0].packed, &v[1].xyz[0], &v[1].xyz[1],
                   &v[1].xyz[2], &v[1].packed, &v[2].xyz[0], &v[2].xyz[1], &v[2].xyz[2],
                   &v[2].packed, &v[3].xyz[0], &v[3].xyz[1], &v[3].xyz[2], &v[3].packed);
            const Vertex *all[4] = {&v[0], &v[1], &v[2], &v[3]};
            long n = 0;
            const bool strips = (word[0] == 't' || word[0] == 'q') && word[1] == 'm';
            if (strcmp(word, "t") != 0 && strcmp(word, "q") != 0 && !strips) {
                unrecognized(p);
                continue;
            }
            command();
            if (strcmp(word, "t") == 0) {
                add(all, 3);
            } else if (strcmp(word, "q") == 0) {
                add(all, 4);
            } else {
                sscanf(p, "%*255s %ld", &n);
                strip(n, word[0] == 't');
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
    // Files that are not lsa files: no header, or not one command after it.
    const char *refused = !load.header ? " ends inside the header"
                          : !load.commands && load.unknown > 0
                              ? ": no line after the header is an lsa command"
                              : NULL;
    if (refused != NULL) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "%s: %s%s", kEntry, fileName, refused);
        ztdResetBldrGeometry();
        return NULL;
    }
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
