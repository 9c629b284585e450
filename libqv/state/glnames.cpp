// The GL objects of destroyed objects, given back in every name space.
#include <ztState.h>

#include "state/glnames.h"
#include "state/live.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <algorithm>
#include <vector>

namespace {

// Dead entries waiting in some name space (none: selecting a state looks
// no further).
int deadEntries = 0;

// Deletes the GL object of a texture-name (texture true) or display-list
// name entry in the current GL context.
void deleteObject(void *e, bool texture)
{
    GLuint name = qvGLNames::nameOf(e);
    if (name == 0)
        return;
    if (texture)
        glDeleteTextures(1, &name);
    else
        glDeleteLists(name, 1);
}

// Deletes the dead entries of a name space at index i (an id - 2048) of
// both tables; answers how many there were.
int reclaimAt(_ztGLNameSpace *ns, int i)
{
    int n = 0;
    ztList *const tables[2] = {ns->texNames, ns->dlNames};
    for (int k = 0; k < 2; k++) {
        if (tables[k] == NULL || i >= tables[k]->getNum())
            continue;
        void *e = tables[k]->get(i);
        if (!qvGLNames::isDead(e))
            continue;
        deleteObject(e, k == 0);
        tables[k]->set(i, NULL);
        n++;
    }
    return n;
}

// The name spaces of the live context states, each once.
std::vector<_ztGLNameSpace *> liveNameSpaces()
{
    std::vector<_ztGLNameSpace *> v;
    for (ztState *st : qvLiveStates())
        if (st->glNames && std::find(v.begin(), v.end(), st->glNames) == v.end())
            v.push_back(st->glNames);
    return v;
}

} // namespace

void qvGLNames::giveBack(int id)
{
    const int i = id - ZT_FIRST_GL_ID;
    if (i < 0)
        return;
    const bool gl = glXGetCurrentContext() != NULL;
    for (_ztGLNameSpace *ns : liveNameSpaces()) {
        const bool now = gl && ns == ztCurGLNames;
        ztList *const tables[2] = {ns->texNames, ns->dlNames};
        for (int k = 0; k < 2; k++) {
            if (tables[k] == NULL || i >= tables[k]->getNum())
                continue;
            void *e = tables[k]->get(i);
            if (nameOf(e) == 0 || isDead(e))
                continue;
            if (now) {
                deleteObject(e, k == 0);
                tables[k]->set(i, NULL);
            } else {
                tables[k]->set(i, (void *)(uintptr_t)((uint64_t)deadMark << 32 | nameOf(e)));
                deadEntries++;
            }
        }
    }
}

void qvGLNames::reclaimDead(int id)
{
    _ztGLNameSpace *ns = ztCurGLNames;
    if (ns != NULL && id >= ZT_FIRST_GL_ID && deadEntries > 0)
        deadEntries -= reclaimAt(ns, id - ZT_FIRST_GL_ID);
}

void qvGLNames::reclaimAllDead()
{
    _ztGLNameSpace *ns = ztCurGLNames;
    if (deadEntries <= 0 || ns == NULL || glXGetCurrentContext() == NULL)
        return;
    const int n = std::max(ns->texNames ? ns->texNames->getNum() : 0,
                           ns->dlNames ? ns->dlNames->getNum() : 0);
    for (int i = 0; i < n; i++)
        reclaimAt(ns, i);
    // Entries left dead in name spaces that went with their states are
    // not waited for.
    deadEntries = 0;
    for (_ztGLNameSpace *other : liveNameSpaces())
        for (ztList *t : {other->texNames, other->dlNames})
            for (int i = 0; t != NULL && i < t->getNum(); i++)
                deadEntries += isDead(t->get(i)) ? 1 : 0;
}
