// Terrain set-up: level-of-detail tables scaled from the largest terrain
// met so far, and clip rings as the environment asks.
#include <ztflt.h>

#include <ztASD.h>
#include <ztBox.h>
#include <ztList.h>
#include <ztNotify.h>
#include <ztTerrain.h>
#include <ztdu.h>

#include "support/dbutil/cliprings.h"

#include <math.h>

namespace {

// The largest terrain dimension met so far in the process: it only grows,
// so every terrain's table is scaled from the largest seen.
double minDim = -1.0;

bool emptyBox(const ztBox *box)
{
    for (int j = 0; j < 3; j++)
        if (!(box->min.vec[j] <= box->max.vec[j]))
            return true;
    return false;
}

} // namespace

extern "C" ztASD *ztdTerrainNode(void) { return ztNewASD(); }

extern "C" double ztdMaxDimensionOfBox(const ztBox *box)
{
    if (box == NULL)
        return -1.0;
    double d = (double)box->max.vec[0] - box->min.vec[0];
    for (int j = 1; j < 3; j++)
        d = fmax(d, (double)box->max.vec[j] - box->min.vec[j]);
    return d;
}

extern "C" int ztdGetNumTerrainLOD(const ztASD *asd)
{
    if (asd == NULL)
        return 0;
    int n = 0;
    ztGetASDAttr(asd, ZTASD_ATTR_LOD_RANGES, NULL, &n, NULL);
    return n;
}

extern "C" void ztdSetTerrainLOD(ztASD *asd, const ztBox *box, double factor)
{
    if (asd == NULL || box == NULL)
        return;
    if (!emptyBox(box)) {
        const double newMinDim = ztdMaxDimensionOfBox(box);
        if (minDim < newMinDim) {
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                     "  Increasing ASD minimum LOD range from %f to %f", minDim, newMinDim);
            minDim = newMinDim;
        }
    }
    // Nothing seen yet gives no size to scale from.
    if (minDim < 0.0)
        return;
    int n = 0;
    ztGetASDAttr(asd, ZTASD_ATTR_LOD_RANGES, NULL, &n, NULL);
    if (n < 1)
        return;
    if (n > ZTASD_MAX_LODS)
        n = ZTASD_MAX_LODS;
    // The table is rebuilt in a copy of its own: the terrain's array is the
    // one the attribute answers.
    ztTerrainLODRange lods[ZTASD_MAX_LODS];
    double r = minDim * factor;
    lods[0].range = (float)r;
    lods[0].morph = 0.0f;
    for (int i = 1; i < n; i++) {
        lods[i].range = (float)r;
        lods[i].morph = (float)(0.6 * r);
        r *= 0.5;
    }
    ztASDAttr(asd, ZTASD_ATTR_LOD_RANGES, 0, n, lods);
}

extern "C" void ztdConfigASDs(ztList *list)
{
    if (list == NULL)
        return;
    // Read once for the list: a value refused warns once.
    int rings = 0;
    const bool wantRings = ztdu::clipRingsAsked(&rings);
    for (int i = 0; i < ztGetNum(list); i++) {
        ztASD *asd = static_cast<ztASD *>(ztGet(list, i));
        if (asd == NULL || !ztIsOfType(asd, ztGetASDClassType()))
            continue;
        ztASDConfig(asd);
        ztBox box;
        ztGetASDBBox(asd, &box);
        ztdSetTerrainLOD(asd, &box, 2.0);
        if (wantRings)
            ztdASDClipring(asd, rings);
    }
}
