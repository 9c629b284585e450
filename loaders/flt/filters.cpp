// Deletion of the behaviour filters with what they own.
#include "filters.h"

#include <ztMemory.h>

void fltFreeComment(fltCommentCb *c)
{
    if (c != NULL) {
        if (c->text != NULL)
            ztFree(c->text);
        ztFree(c);
    }
}

extern "C" void fltDelFilterDof(fltFilterDof *filter)
{
    if (filter == NULL)
        return;
    // fltFreeComment takes NULL itself; the record needs its own test. The DCS the filter points
    // to is not deleted here.
    fltFreeComment(filter->h.comment);
    if (filter->dofRecord != NULL)
        ztFree(filter->dofRecord);
    ztFree(filter);
}

extern "C" void fltDelFilterSwh(fltFilterSwh *filter)
{
    if (filter == NULL)
        return;
    // The parts go before the filter that points to them; the switch node is left alone.
    fltFreeComment(filter->h.comment);
    if (filter->switchRecord != NULL)
        ztFree(filter->switchRecord);
    ztFree(filter);
}
