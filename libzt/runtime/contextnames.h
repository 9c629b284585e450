// The GL name space of the current context, for GL objects libzt keeps
// per context (the raster font's lists, the earth/sky's fog program):
// each is kept in the name space's table of display-list names under a
// GL id of its own, so a context opened again, whose graphics state has
// a new name space, makes its own.
#ifndef ZT_RUNTIME_CONTEXTNAMES_H
#define ZT_RUNTIME_CONTEXTNAMES_H

#include <ztBase.h>
#include <ztState.h>

namespace zt {

// The GL name space of the current context, or NULL when there is no
// context or the library cannot tell its name space: the current window's
// context and graphics state are not the ones current (a context the
// application made current itself), or there is no graphics state.
ZT_HIDDEN _ztGLNameSpace *currentGLNames();

} // namespace zt

#endif
