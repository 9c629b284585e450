// Deletion of the behaviour filters with what they own.
#include "filters.h"

#include <ztMemory.h>

namespace {

void freeHeader(fltFilterHeader *h)
{
    if (h->comment != NULL) {
        if (h->comment->text != NULL)
            ztFree(h->comment->text);
        ztFree(h->comment);
    }
}

} // namespace

extern "C" void fltDelFilterDof(fltFilterDof *filter)
{
    if (filter == NULL)
        return;
    freeHeader(&filter->h);
    if (filter->dofRecord != NULL)
        ztFree(filter->dofRecord);
    ztFree(filter);
}

extern "C" void fltDelFilterSwh(fltFilterSwh *filter)
{
    if (filter == NULL)
        return;
    freeHeader(&filter->h);
    if (filter->switchRecord != NULL)
        ztFree(filter->switchRecord);
    ztFree(filter);
}
