// A geometry set's links to the graphics state: GL object ids of its
// class and the indexed GeoState table.
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztState.h>

#include "geoset/gsprivate.h"
#include "state/glnames.h"

#include <GL/gl.h>
#include <limits.h>
#include <stdint.h>

namespace qv {

int gsNewGLId(int *stamp) { return _ztNewId(ztGeoSet::getClassType(), stamp); }

void gsDelGLId(int id) { _ztDelId(id, ztGeoSet::getClassType()); }

ztGeoState *gsIndexedGState(intptr_t index)
{
    if (index < 0 || index > INT_MAX)
        return NULL;
    // A recording list has its own table: the one current when it was
    // opened, or the last one recorded into it.
    if (const ztDispList *dl = ztCurDList) {
        const ztList *t = dl->gstateTable;
        if (t == NULL || index >= t->getNum())
            return NULL;
        return (ztGeoState *)t->get((int)index);
    }
    return ztGetCurIndexedGState((int)index);
}

unsigned int gsGLListName(int id)
{
    const _ztGLNameSpace *ns = ztCurGLNames;
    if (ns == NULL || ns->dlNames == NULL || id < ZT_FIRST_GL_ID)
        return 0;
    const void *e = ns->dlNames->get(id - ZT_FIRST_GL_ID);
    return qvGLNames::isDead(e) ? 0 : qvGLNames::nameOf(e);
}

unsigned int gsFreshGLList(int id)
{
    // A list a destroyed object left under this id goes first.
    qvGLNames::reclaimDead(id);
    unsigned int name = gsGLListName(id);
    if (name == 0) {
        _ztGLNameSpace *ns = ztCurGLNames;
        if (ns == NULL || ns->dlNames == NULL || id < ZT_FIRST_GL_ID)
            return 0;
        name = _ztNewDLName(ns);
        if (name == 0)
            return 0;
        ns->dlNames->set(id - ZT_FIRST_GL_ID, (void *)(uintptr_t)name);
    }
    if (glIsList(name))
        glDeleteLists(name, 1);
    return name;
}

} // namespace qv
