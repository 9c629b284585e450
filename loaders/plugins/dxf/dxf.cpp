// The DXF loader: the faces of an ASCII drawing (3DFACE, SOLID, TRACE and
// polyface meshes) as lit polygons, every other entity read and ignored.
//
// A drawing is pairs of lines, a group code and its value. Coordinates,
// floats and integers keep the values earlier entities left until a pair
// sets them again, except the vertex indices and counts of codes 71 to
// 74, which each entity gives afresh (0 when it leaves them out).
#include <ztdplugins.h>
#include <ztNotify.h>

#include "common/plugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

const char *const kEntry = "ztdLoadFile_dxf";
const int kLine = 2047;    // characters of a line kept
const int kName = 79;      // characters of an entity name kept
const int kVerts = 2048;   // vertices of a polygon; slots of a mesh
const int kMaxMesh = 2047; // vertex count from which a mesh is ignored

const float colors[10][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1},
                             {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f},
                             {0.75f, 0.75f, 0.75f}};

void getColor(int index, float *rgb)
{
    static const float white[3] = {1, 1, 1};
    const float *c = index >= 0 && index < 10 ? colors[index] : white;
    memcpy(rgb, c, 3 * sizeof(float));
}

struct Reader : ztplugin::Source {
    std::string line;
    char value[kLine + 1] = "";
    int groupcode = 0;
    char curobj[kName + 1] = "";
    int curcolor = 7;
    float rgb[3] = {1, 1, 1};
    float xcoords[kVerts] = {}, ycoords[kVerts] = {}, zcoords[kVerts] = {};
    float floats[10] = {}, angles[10] = {};
    int ints[10] = {};
    // The polyline being read.
    int state = 0, nbPoints = 0, nbCotes = 0, indicePoint = 1;
    float polyRgb[3] = {1, 1, 1};
    long numTris = 0;
    long badFaces = 0, overflow = 0;

    // One line, cut to kLine characters.
    bool readValue(char *out)
    {
        if (!ztplugin::readLine(file, line))
            return false;
        const size_t n = line.size() < (size_t)kLine ? line.size() : (size_t)kLine;
        memcpy(out, line.data(), n);
        out[n] = '\0';
        return true;
    }

    // One pair; false at the end of the file.
    bool getLine()
    {
        char code[kLine + 1];
        if (!readValue(code))
            return false;
        char *end;
        const long c = strtol(code, &end, 10);
        while (*end == ' ' || *end == '\t')
            end++;
        groupcode = end != code && *end == '\0' && c >= 0 && c < 100000 ? (int)c : -1;
        return readValue(value);
    }

    // The value without the blanks around it.
    bool is(const char *name) const
    {
        const char *v = value;
        while (*v == ' ' || *v == '\t')
            v++;
        const size_t n = strlen(name);
        if (strncmp(v, name, n) != 0)
            return false;
        for (v += n; *v; v++)
            if (*v != ' ' && *v != '\t')
                return false;
        return true;
    }

    bool objIs(const char *name) const { return strcmp(curobj, name) == 0; }

    bool findEntity()
    {
        while (getLine()) {
            if (groupcode != 0)
                continue;
            if (is("EOF"))
                return false;
            if (is("SECTION")) {
                if (!getLine())
                    return false;
                if (groupcode == 2 && is("ENTITIES"))
                    return true;
            }
        }
        return false;
    }

    void newObject()
    {
        const char *v = value;
        while (*v == ' ' || *v == '\t')
            v++;
        size_t n = strlen(v);
        while (n > 0 && (v[n - 1] == ' ' || v[n - 1] == '\t'))
            n--;
        if (n > (size_t)kName)
            n = kName;
        memcpy(curobj, v, n);
        curobj[n] = '\0';
        curcolor = 7;
        getColor(curcolor, rgb);
        for (int i = 1; i <= 4; i++)
            ints[i] = 0;
    }

    void readEntity()
    {
        while (getLine()) {
            const int g = groupcode;
            if (g == 0) {
                addGeometry();
                if (is("EOF"))
                    return;
                if (is("ENDSEC"))
                    curobj[0] = '\0';
                else
                    newObject();
            } else if (g >= 10 && g <= 18) {
                sscanf(value, "%f", &xcoords[g - 10]);
            } else if (g >= 20 && g <= 28) {
                sscanf(value, "%f", &ycoords[g - 20]);
            } else if (g >= 30 && g <= 37) {
                sscanf(value, "%f", &zcoords[g - 30]);
            } else if (g >= 40 && g <= 48) {
                sscanf(value, "%f", &floats[g - 40]);
            } else if (g >= 50 && g <= 58) {
                sscanf(value, "%f", &angles[g - 50]);
            } else if (g == 62) {
                sscanf(value, "%6d", &curcolor);
                getColor(curcolor, rgb);
            } else if (g >= 70 && g <= 78) {
                sscanf(value, "%d", &ints[g - 70]);
            }
        }
    }

    void addPolygon(const float *color)
    {
        if (geom->numVerts > 2) {
            geom->colors[0].vec[0] = color[0];
            geom->colors[0].vec[1] = color[1];
            geom->colors[0].vec[2] = color[2];
            geom->colors[0].vec[3] = 1.0f;
            ztdAddBldrGeom(geom, 1);
            numTris += geom->numVerts - 2;
        }
        startPolygon();
    }

    void startPolygon()
    {
        geom->numVerts = 0;
        geom->primtype = ZTD_POLYGON;
        geom->cbind = ZTD_PER_PRIM;
        geom->nbind = ZTD_OFF;
        geom->tbind = ZTD_OFF;
    }

    void append(int stored)
    {
        if (geom->numVerts >= kVerts) {
            overflow++;
            return;
        }
        ztVec3 &v = geom->coords[geom->numVerts++];
        v.vec[0] = xcoords[stored];
        v.vec[1] = ycoords[stored];
        v.vec[2] = zcoords[stored];
    }

    // A face record of a polyface mesh: codes 71 to 74 name stored
    // vertices (a negative number marks an invisible edge); a first index
    // of 0 goes on with the polygon before.
    void faceRecord()
    {
        if (nbCotes <= 0)
            return;
        for (int i = 1; i <= 4; i++) {
            const int k = abs(ints[i]);
            if (ints[i] != 0 && (ints[i] == -2147483647 - 1 || k > nbPoints)) {
                badFaces++;
                return;
            }
        }
        if (ints[1] != 0) {
            addPolygon(polyRgb);
            memcpy(polyRgb, rgb, sizeof polyRgb);
        }
        for (int i = 1; i <= 4; i++)
            if (ints[i] != 0)
                append(abs(ints[i]));
    }

    void addGeometry()
    {
        if (objIs("TRACE") || objIs("SOLID") || objIs("3DFACE")) {
            // Solids and traces store their corners zig-zag.
            static const int outline[2][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}};
            const int *order = outline[objIs("3DFACE") ? 0 : 1];
            startPolygon();
            for (int i = 0; i < 4; i++)
                append(order[i]);
            addPolygon(rgb);
        } else if (objIs("SEQEND")) {
            if (state)
                addPolygon(polyRgb);
            state = 0;
        } else if (objIs("POLYLINE")) {
            indicePoint = 1;
            nbPoints = ints[1];
            nbCotes = ints[2];
            state = nbPoints < kMaxMesh;
            startPolygon();
            getColor(7, polyRgb);
        } else if (objIs("VERTEX") && state) {
            if (indicePoint <= nbPoints) {
                xcoords[indicePoint] = xcoords[0];
                ycoords[indicePoint] = ycoords[0];
                zcoords[indicePoint] = zcoords[0];
                indicePoint++;
            } else {
                faceRecord();
            }
        }
    }
};

} // namespace

extern "C" ztNode *ztdLoadFile_dxf(const char *fileName)
{
    Reader *r = new Reader;
    if (!r->open(kEntry, fileName, kVerts)) {
        delete r;
        return NULL;
    }
    ztplugin::litState();
    r->startPolygon();
    while (r->findEntity())
        r->readEntity();
    r->close();
    const long numTris = r->numTris, bad = r->badFaces, overflow = r->overflow;
    delete r;
    if (bad > 0 || overflow > 0)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY,
                 "%s: %s: %ld polyface face records name vertices outside their mesh, "
                 "%ld vertices past a polygon's %d left out",
                 kEntry, fileName, bad, overflow, kVerts);
    if (numTris == 0) {
        ztdResetBldrGeometry();
        return NULL;
    }
    return ztplugin::finish(kEntry, fileName, {{"    Input triangles:    %8ld", numTris}});
}
