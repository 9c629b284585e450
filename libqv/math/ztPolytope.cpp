// Polytopes: convex volumes given by their facet planes.
#include <ztPolytope.h>
#include <ztFrustum.h>
#include <ztMatrix.h>
#include <ztNotify.h>

#include "math/facets.h"
#include "runtime/classes.h"

#include <string.h>

// Holds a convex volume as an owned, growable array of planes, of which the first count are in use
// and capacity are allocated. The containment tests hand those count planes to the qvfacets
// routines, so spare slots take no part. setFacet, removeFacet, orthoXform and copy change the
// array and then call facetsChanged, which lets a frustum refresh what it derives from the planes.
// count must not exceed capacity.
ztType *ztPolytope::classType = NULL;

void ztPolytope::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_POLYTOPE);
}

QV_CLASS_INIT(QV_CLASS_POLYTOPE, ztPolytope::init)

namespace {

// A frustum keeps its facets by columns as well, for its sphere test.
void facetsChanged(ztPolytope *p)
{
    // Call this once facets and count are both final. The type check has to precede the cast,
    // since a plain polytope has no frustum part.
    if (p->isOfType(ztFrustum::getClassType()))
        static_cast<ztFrustum *>(p)->qv_facetsChanged();
}

} // namespace

void ztPolytope::qv_construct(int n, int used)
{
    capacity = 0;
    count = 0;
    facets = NULL;
    // The type is set up on first use, but not before ztObject has its own. The fields are cleared
    // first because qv_remake frees whatever facets points to.
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    setType(classType);
    if (qv_remake(n))
        count = used;
}

ztPolytope::ztPolytope() { qv_construct(6, 0); }

ztPolytope::ztPolytope(int n)
{
    if (n < 0)
        n = 0;
    qv_construct(n, n);
}

ztPolytope::~ztPolytope()
{
    ztMemory::free(facets);
    facets = NULL;
}

// Swaps in a zeroed array of n planes and drops the old contents. On failure the old array stays
// as it was. count is left alone, so the caller must set it.
int ztPolytope::qv_remake(int n)
{
    ztPlane *fresh = (ztPlane *)ztMemory::calloc((unsigned int)n, sizeof(ztPlane), getArena());
    if (fresh == NULL)
        return 0;
    ztMemory::free(facets);
    facets = fresh;
    capacity = n;
    return 1;
}

int ztPolytope::setFacet(int i, const ztPlane *p)
{
    if (i < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztPolytope::setFacet() Index out of bounds: %d < 0", i);
        return 0;
    }
    if (i >= capacity) {
        if (i > ZT_PTOPE_MAX_FACET) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                     "ztPolytope::setFacet() Index out of bounds: %d > %d", i, ZT_PTOPE_MAX_FACET);
            return 0;
        }
        unsigned int bytes = (unsigned int)(i + 1) * (unsigned int)sizeof(ztPlane);
        ztPlane *grown = facets ? (ztPlane *)ztMemory::realloc(facets, bytes)
                                : (ztPlane *)ztMemory::calloc(1, bytes, getArena());
        if (grown == NULL) {
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "ztPolytope::setFacet() Cannot grow to %d facets", i + 1);
            return 0;
        }
        // realloc leaves the new tail uninitialized. With capacity and count both 6, setting facet
        // 8 makes both 9, and facets 6 and 7 stay zeroed but counted.
        memset((void *)(grown + capacity), 0, (size_t)(i + 1 - capacity) * sizeof(ztPlane));
        facets = grown;
        capacity = i + 1;
    }
    facets[i] = *p;
    if (count < i + 1)
        count = i + 1;
    facetsChanged(this);
    return 1;
}

int ztPolytope::getFacet(int i, ztPlane *p) const
{
    if (i < 0 || i >= count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztPolytope::getFacet() Index out of bounds: %d, (%d, %d)",
                 i, 0, count - 1);
        return 0;
    }
    if (p == NULL)
        return 0;
    *p = facets[i];
    return 1;
}

int ztPolytope::removeFacet(int i)
{
    if (i < 0 || i >= count) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "ztPolytope::removeFacet() Index out of bounds: %d out of (%d, %d)", i, 0, count - 1);
        return 0;
    }
    // Keeps the order of the rest, so each later facet's index drops by one: with count 5 and i =
    // 1, three planes move. The ranges overlap, hence memmove.
    memmove((void *)(facets + i), facets + i + 1, (size_t)(count - i - 1) * sizeof(ztPlane));
    count--;
    facetsChanged(this);
    return 1;
}

void ztPolytope::orthoXform(const ztPolytope *src, const ztMatrix &m)
{
    // Reallocates only when src does not fit, so it never does when src is this polytope;
    // transforming in place then works because ztPlane::orthoXform reads its source before
    // writing.
    if (capacity < src->count && !qv_remake(src->capacity))
        return;
    count = src->count;
    for (int i = 0; i < count; i++)
        facets[i].orthoXform(&src->facets[i], m);
    facetsChanged(this);
}

int ztPolytope::contains(const ztVec3 &p) const { return qvfacets::containsPt(facets, count, p); }

int ztPolytope::contains(const ztSphere *s) const { return qvfacets::containsSphere(facets, count, s); }

int ztPolytope::contains(const ztBox *b) const { return qvfacets::containsBox(facets, count, b); }

int ztPolytope::contains(const ztCylinder *c) const { return qvfacets::containsCyl(facets, count, c); }

int ztPolytope::contains(const ztPolytope *o) const
{
    return qvfacets::intersect(facets, count, o->facets, o->count);
}

int ztPolytope::compare(const ztMemory *other) const
{
    int c = ztObject::parentCompare(other);
    if (c != 0)
        return c;
    const ztPolytope *o = (const ztPolytope *)other;
    if (count != o->count)
        return count < o->count ? -1 : 1;
    // Past the count, the order rests on array addresses, not plane values: two polytopes with
    // equal planes in separate arrays compare as different.
    if (facets == o->facets)
        return 0;
    if (facets == NULL || o->facets == NULL)
        return facets == NULL ? -1 : 1;
    return (uintptr_t)facets < (uintptr_t)o->facets ? -1 : 1;
}

int ztPolytope::copy(const ztMemory *src)
{
    int c = ztObject::parentCopy(src, 0);
    // A result of 2 from parentCopy means carry on with the fields of this class; other results go
    // straight back to the caller.
    if (c != 2)
        return c;
    const ztPolytope *o = (const ztPolytope *)src;
    if (capacity != o->capacity && !qv_remake(o->capacity))
        return 0;
    // The whole capacity is copied, spare slots included. With capacity 0 the source array may be
    // NULL, which memcpy must not be given.
    if (o->capacity > 0)
        memcpy((void *)facets, o->facets, (size_t)o->capacity * sizeof(ztPlane));
    count = o->count;
    facetsChanged(this);
    return 1;
}

int ztPolytope::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    if (file == NULL)
        file = stderr;
    if (prefix == NULL)
        prefix = "";
    fprintf(file, "%sztPolytope: %p %d facets\n", prefix, (const void *)this, count);
    for (int i = 0; i < count; i++) {
        fprintf(file, "_facets[%d]\n", i);
        _print(&facets[i], file);
    }
    return 1;
}
