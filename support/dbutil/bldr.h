// The geometry builder: polygons, line strips and points in, triangles,
// lines and points out, grouped into geometry sets by binding.
#ifndef ZTDU_BLDR_H
#define ZTDU_BLDR_H

#include <ztdu.h>

#include <vector>

// How a polygon was split: its corner count, whether its triangles wind
// against its corners (turned to face its normals, or by its record's
// ZTD_GEOM_TURNED, not both), and its triangles as corner triples.
struct ztdSplit {
    bool valid = false;
    int corners = 0;
    bool reversed = false, concave = false;
    std::vector<int> tris;
};

struct ztdGeoBldr {
    struct Prims {
        int type; // ZTGS_POINTS, ZTGS_LINES or ZTGS_TRIS
        int nbind, cbind, tbind;
        std::vector<ztVec3> coords, norms;
        std::vector<ztVec4> colors;
        std::vector<ztVec2> tex;
    };
    int computeNormals = 0;
    int autoOrient = 0;
    int collapse = 0;
    std::vector<Prims> prims;
    // How the last polygon added was split.
    ztdSplit last;

    int add(ztdGeom *geom);
    // A polygon of the split one's corners moved: split as that one was
    // (it is the last polygon added then).
    int addCopy(ztdGeom *geom, const ztdSplit &split);
    // The same, the copy's triangles first counted against the load's
    // budget: -1 when they do not fit. `entry` names the caller in the
    // warning when memory runs out.
    int takeCopy(ztdGeom *geom, const ztdSplit &split, const char *entry);
    ztList *build();

  private:
    int keep(Prims &out);
};

#endif
