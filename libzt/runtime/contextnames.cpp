// The GL name space of the current context.
#include "runtime/contextnames.h"

#include <ztWindow.h>

#include <GL/glx.h>

// Answers the current GL name space once context, graphics state and window agree, otherwise NULL.
_ztGLNameSpace *zt::currentGLNames()
{
    const GLXContext cxt = glXGetCurrentContext();
    _ztGLNameSpace *ns = ztCurGLNames;
    if (cxt == NULL || ztCurState == NULL || ns == NULL || ns->dlNames == NULL)
        return NULL;
    // Without a current window there is nothing to compare, so this test is passed.
    if (ztCurWindow != NULL &&
        (ztCurWindow->getGLCxt() != cxt || ztCurWindow->getCurState() != ztCurState))
        return NULL;
    return ns;
}
