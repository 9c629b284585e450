/*
 * Serves test-built graphs by file name and turns a loaded graph into world-space points that can
 * be compared as numbers. serveGraph stores a maker under a key and zttestPluginLoad looks the
 * loaded name up and calls it, so a graph must be served before the load that names it.
 * worldPoints starts the recursive walk at the identity; its text can go to oracle as input, and
 * numbers reads either side back.
 */
#include "loaders/pseudo/pseudo.h"

#include "loaders/flt/flt_geometry.h"
#include "support/child.h"
#include "support/tempdir.h"

#include <ztDoubleSCS.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztSCS.h>

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <map>
#include <sstream>

namespace pseudotest {

namespace {

std::map<std::string, std::function<ztNode *()>> &graphs()
{
    // Built on the first call, so the map exists whichever of serveGraph and zttestPluginLoad
    // comes first.
    static std::map<std::string, std::function<ztNode *()>> g;
    return g;
}

typedef double Mat[4][4];

void multiply(Mat r, const Mat a, const Mat b)
{
    // Summed apart from r, so r may be the same array as a or b.
    Mat t;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            t[i][j] = 0;
            for (int k = 0; k < 4; k++)
                t[i][j] += a[i][k] * b[k][j];
        }
    memcpy(r, t, sizeof t);
}

void points(ztNode *node, const Mat parent, std::string &out)
{
    if (node == NULL)
        return;
    Mat m, local;
    memcpy(m, parent, sizeof m);
    bool xform = false;
    if (ztIsOfType(node, ztGetSCSClassType())) {
        ztMatrix f;
        ztGetSCSMat((ztSCS *)node, &f);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                local[i][j] = f.mat[i][j];
        xform = true;
    } else if (ztIsOfType(node, ztGetDoubleSCSClassType())) {
        ztMatrix4d d;
        ztGetDoubleSCSMat((ztDoubleSCS *)node, &d);
        memcpy(local, d.mat, sizeof local);
        xform = true;
    }
    // Points are row vectors, so the node's own matrix stands left of its parent's: a scale by 2
    // under a translation by 1,0,0 takes 1,0,0 to 3,0,0.
    if (xform)
        multiply(m, local, parent);
    if (ztIsOfType(node, ztGetGeodeClassType())) {
        ztGeode *g = (ztGeode *)node;
        // The identity leaves the vertices in the geode's own coordinates; m is applied below in
        // double.
        ztMatrix id;
        id.makeIdent();
        std::vector<flttest::Prim> prims;
        for (int i = 0; i < ztGetNumGSets(g); i++)
            flttest::gsetPrims(ztGetGSet(g, i), g, id, prims);
        char line[128];
        for (const flttest::Prim &p : prims)
            for (const flttest::Vert &v : p.v) {
                double w[3];
                for (int j = 0; j < 3; j++)
                    w[j] = v.p[0] * m[0][j] + v.p[1] * m[1][j] + v.p[2] * m[2][j] + m[3][j];
                // Seventeen significant digits let numbers read back the same double.
                snprintf(line, sizeof line, "%.17g %.17g %.17g\n", w[0], w[1], w[2]);
                out += line;
            }
    }
    if (ztIsOfType(node, ztGetGroupClassType()))
        for (int i = 0; i < ztGetNumChildren((ztGroup *)node); i++)
            points(ztGetChild((ztGroup *)node, i), m, out);
}

} // namespace

void serveGraph(const std::string &key, std::function<ztNode *()> make)
{
    graphs()[key + ".zttgraph"] = make;
}

std::string oracle(const std::string &command, const std::string &input)
{
    zttest::TempDir dir;
    const std::string in = dir.path("in.txt");
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // child reads it.
    std::ofstream(in) << input;
    return zttest::commandOutput("/usr/bin/python3 " ZT_PSEUDO_ORACLE " " + command + " < " + in);
}

std::vector<double> numbers(const std::string &text)
{
    std::istringstream in(text);
    std::vector<double> v;
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
}

std::string worldPoints(ztNode *node)
{
    Mat id = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::string out;
    points(node, id, out);
    return out;
}

} // namespace pseudotest

// Called by the test plug-in for every "*.zttgraph" load.
extern "C" ztNode *zttestPluginLoad(const char *, const char *name)
{
    auto &g = pseudotest::graphs();
    auto it = g.find(name);
    // The maker runs anew for each load; a name that was not served gives NULL.
    return it == g.end() ? NULL : it->second();
}

extern "C" void zttestPluginInit(const char *) {}
