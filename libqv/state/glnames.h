// The GL objects an object id leaves in the name spaces when the object
// is destroyed (a texture's GL texture and display list, a geometry set's
// compiled list, a display list's GL list). Each name space keeps, per
// id, a texture-name entry and a display-list-name entry; the GL name
// sits in the low 32 bits of an entry (a texture-name entry keeps its
// target above it, and the raster font's entry, the first of its lists,
// the serial of the font they hold).
//
// The objects are deleted at once in the name space of the context
// current then; in every other name space the entries are marked dead
// (deadMark above the name) and the objects deleted when a state of that
// name space is next selected or loaded with a GL context current
// (_qvStateHooks.reclaimGLNames), or when the id comes back and makes its
// objects there again (reclaimDead). A dead entry names no object.
#ifndef QV_STATE_GLNAMES_H
#define QV_STATE_GLNAMES_H

#include <stdint.h>

namespace qvGLNames {

const unsigned int deadMark = 0xffffffffu;
inline bool isDead(const void *entry) { return ((uint64_t)(uintptr_t)entry >> 32) == deadMark; }
inline unsigned int nameOf(const void *entry)
{
    return (unsigned int)((uint64_t)(uintptr_t)entry & 0xffffffffu);
}

// Id `id`'s object was destroyed: its GL objects go from every name
// space, as above.
void giveBack(int id);
// Deletes the GL objects of the dead entries of `id` in the current name
// space (the object that now has the id is about to make its own).
void reclaimDead(int id);
// Deletes the GL objects of every dead entry of the current name space,
// when a GL context is current.
void reclaimAllDead();

} // namespace qvGLNames

#endif
