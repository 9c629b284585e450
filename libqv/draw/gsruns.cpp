// Runs of plain triangle sets drawn as one vertex array.
#include "draw/gsruns.h"
#include "draw/drawbody.h"
#include "geoset/drawpaths.h"

#include <ztGeoState.h>

#include <cstring>
#include <vector>

// Instantiated with their family (gspoly.cpp).
extern template void qvDrawRoutine<QV_FAM_TRIS, 32>(ztGeoSet *, char *, char *, char *, char *);
extern template void qvDrawRoutine<QV_FAM_TRIS, 34>(ztGeoSet *, char *, char *, char *, char *);
extern template void qvDrawRoutine<QV_FAM_TRIS, 40>(ztGeoSet *, char *, char *, char *, char *);
extern template void qvDrawRoutine<QV_FAM_TRIS, 42>(ztGeoSet *, char *, char *, char *, char *);

namespace {

// The triangle routines a run can stand in for: coordinates in an array
// of their own, no texture coordinates, the colour and the normal off or
// overall (slot = array * 32 + colour * 8 + normal * 2).
template <int S>
constexpr ztGSetDrawFunc tris = qvDrawRoutine<QV_FAM_TRIS, S>;

bool plainTriangles(ztGSetDrawFunc f)
{
    return f == tris<32> || f == tris<34> || f == tris<40> || f == tris<42>;
}

ztGeoSet *setAt(const char *first, size_t stride, int i)
{
    return static_cast<ztGeoSet *>(*reinterpret_cast<void *const *>(first + stride * (size_t)i));
}

// The routine draw() would send g through, when a run can stand in for
// it; NULL otherwise.
ztGSetDrawFunc runRoutine(const ztGeoSet *g)
{
    if ((g->flags & ZTGS_F_GSTATE_INDEX) || g->numPrims <= 0 || g->coordList == NULL)
        return NULL;
    if ((((g->bindings >> 3) & 3) == ZTGS_OVERALL && g->colorList == NULL) ||
        (((g->bindings >> 1) & 3) == ZTGS_OVERALL && g->normalList == NULL))
        return NULL;
    const ztGSetDrawFunc f = _ztGSetDrawFuncs[g->drawIndex];
    return plainTriangles(f) ? f : NULL;
}

bool sameOverall(const void *a, const void *b, size_t bytes)
{
    return a == b || (a != NULL && b != NULL && std::memcmp(a, b, bytes) == 0);
}

// Whether g draws as the run's first set `head` does: same routine, same
// state, same shading and the same overall colour and normal.
bool joins(const ztGeoSet *head, ztGSetDrawFunc f, const ztGeoSet *g)
{
    if (runRoutine(g) != f || g->gstate.ptr != head->gstate.ptr ||
        ((g->flags ^ head->flags) & ZTGS_F_FLAT))
        return false;
    const int colour = (g->bindings >> 3) & 3, normal = (g->bindings >> 1) & 3;
    return (colour != ZTGS_OVERALL ||
            sameOverall(g->colorList, head->colorList, 4 * sizeof(float))) &&
           (normal != ZTGS_OVERALL ||
            sameOverall(g->normalList, head->normalList, 3 * sizeof(float)));
}

// The calling thread's array for a run's coordinates, found once per run
// (read in the loop, a thread-local variable costs a look-up per set).
__attribute__((noinline)) std::vector<float> &scratchArray()
{
    thread_local std::vector<float> coords;
    return coords;
}

// The sets [i, j) as draw() would, in one glDrawArrays: the state applied
// and the shading chosen as for the first set (the others would find
// them done), the overall colour and normal sent once, the coordinates
// gathered into one array.
void drawRun(const char *first, size_t stride, int i, int j)
{
    ztGeoSet *head = setAt(first, stride, i);
    if (ztGeoState *gs = head->gstate.ptr)
        gs->qv_imApply();
    qv::gsVideoStep();
    if (head->flags & ZTGS_F_FLAT)
        qvShadePrologue<QV_SHADE_FLAT>();
    else
        qvShadePrologue<QV_SHADE_CONSTANT>();
    const int colour = (head->bindings >> 3) & 3, normal = (head->bindings >> 1) & 3;
    if (colour == ZTGS_OVERALL)
        glColor4fv(static_cast<const float *>(head->colorList));
    if (normal == ZTGS_OVERALL)
        glNormal3fv(static_cast<const float *>(head->normalList));

    std::vector<float> &coords = scratchArray();
    coords.clear();
    for (int k = i; k < j; k++) {
        const ztGeoSet *g = setAt(first, stride, k);
        const float *c = static_cast<const float *>(g->coordList);
        coords.insert(coords.end(), c, c + 9 * (size_t)g->numPrims);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, coords.data());
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(coords.size() / 3));
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace

void qvDrawSetRuns(const char *first, size_t stride, int n)
{
    int i = 0;
    while (i < n) {
        ztGeoSet *head = setAt(first, stride, i);
        const ztGSetDrawFunc f = runRoutine(head);
        int j = i + 1;
        if (f != NULL)
            while (j < n && joins(head, f, setAt(first, stride, j)))
                j++;
        if (j - i >= 2) {
            drawRun(first, stride, i, j);
        } else {
            head->draw();
        }
        i = j;
    }
}
