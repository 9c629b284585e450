// The flat C interface of display lists: checks the list, then forwards.
#include <ztDispList.h>

#include "runtime/capi.h"

#include <GL/gl.h>

// Gives C callers the display-list class as plain functions, nearly all of them a single forwarded
// call. Functions handed a list check it before touching it, and those returning int name -1 as
// the failure result. Closing, adding commands and callbacks take no list and go through static
// members instead. Only the GL object call at the end chooses its own path, by whether a list is
// current.
extern "C" ztDispList *ztNewDList(int type, int size, void *arena)
{
    return new (arena) ztDispList(type, size);
}

extern "C" ztType *ztGetDListClassType(void) { return ztDispList::getClassType(); }

extern "C" int ztGetDListSize(const ztDispList *dl)
{
    ZT_CHECK_TYPE(dl, ztDispList, -1);
    return dl->getSize();
}

extern "C" void ztDListMode(ztDispList *dl, int mode, int value)
{
    ZT_CHECK_TYPE(dl, ztDispList);
    dl->setMode(mode, value);
}

extern "C" int ztGetDListMode(const ztDispList *dl, int mode)
{
    ZT_CHECK_TYPE(dl, ztDispList, -1);
    return dl->getMode(mode);
}

extern "C" int ztGetDListType(const ztDispList *dl)
{
    ZT_CHECK_TYPE(dl, ztDispList, -1);
    return dl->getDListType();
}

extern "C" int ztDrawDList(ztDispList *dl)
{
    ZT_CHECK_TYPE(dl, ztDispList, -1);
    return dl->draw();
}

extern "C" int ztCompileDList(ztDispList *dl)
{
    ZT_CHECK_TYPE(dl, ztDispList, -1);
    return dl->compile();
}

extern "C" int ztPreprocessDList(ztDispList *dl, int flag)
{
    ZT_CHECK_TYPE(dl, ztDispList, -1);
    return dl->preprocess(flag);
}

extern "C" void ztOpenDList(ztDispList *dl)
{
    ZT_CHECK_TYPE(dl, ztDispList);
    dl->open();
}

extern "C" ztDispList *ztCloseDList(void) { return ztDispList::close(); }

extern "C" int ztAppendDList(ztDispList *dl, const ztDispList *src)
{
    ZT_CHECK_TYPE(dl, ztDispList, -1);
    // Both lists are checked before append() runs, so a bad source is caught before dl changes.
    ZT_CHECK_ARG(src, ztDispList, -1);
    return dl->append(src);
}

extern "C" void ztResetDList(ztDispList *dl)
{
    ZT_CHECK_TYPE(dl, ztDispList);
    dl->reset();
}

extern "C" int ztAddDListCmd(int cmd) { return ztDispList::addCmd(cmd); }

extern "C" int ztDListCallback(ztDListFuncType fn, int nbytes, void *data)
{
    return ztDispList::callback(fn, nbytes, data);
}

extern "C" ztDispList *ztGetCurDList(void) { return ztCurDList; }

extern "C" void ztDrawGLObj(int glName)
{
    ztDispList *dl = ztCurDList;
    // With a list current, name 7 is only recorded here; otherwise glCallList(7) runs at once, and
    // GL ignores undefined names.
    if (dl != NULL)
        dl->qv_recordI32(DL_DRAWGLOBJ, glName);
    else
        glCallList((GLuint)glName);
}
