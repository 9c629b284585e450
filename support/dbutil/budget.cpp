// The output budget of a load: what the builders took and the copies
// loaders make, counted from the outermost load's start.
#include "budget.h"

namespace {

int depth = 0;       // loads under way, nested
long long used = 0;  // counted since the outermost one started

} // namespace

long long ztdPrimitivesOf(const ztdGeom *g)
{
    if (g == NULL || g->numVerts <= 0 || g->numVerts > g->maxVerts)
        return 0;
    const long long n = g->numVerts;
    switch (g->primtype) {
    case ZTD_POLYGON: return n > 2 ? n - 2 : 1;
    case ZTD_LINES: return n > 1 ? n - 1 : 0;
    default: return n;
    }
}

void ztdCountLoadTriangles(long long n)
{
    if (depth > 0 && n > 0)
        used = n > ZTD_LOAD_TRIANGLES ? used + ZTD_LOAD_TRIANGLES + 1 : used + n;
}

extern "C" void ztdBeginLoad(void)
{
    if (depth++ == 0)
        used = 0;
}

extern "C" void ztdEndLoad(void)
{
    if (depth > 0)
        depth--;
}

extern "C" long long ztdGetLoadTriangles(void) { return depth > 0 ? used : 0; }

extern "C" int ztdTakeLoadTriangles(long long n)
{
    if (depth == 0 || n <= 0)
        return 1;
    if (used > ZTD_LOAD_TRIANGLES || n > ZTD_LOAD_TRIANGLES - used)
        return 0;
    used += n;
    return 1;
}
