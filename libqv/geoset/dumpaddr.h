// How the readable dumps write an address: "%p", or NULL for none.
#ifndef QV_GEOSET_DUMPADDR_H
#define QV_GEOSET_DUMPADDR_H

#include <stdio.h>
#include <string.h>

namespace qv {

struct DumpAddr {
    char text[32];
    explicit DumpAddr(const void *p)
    {
        if (p == NULL)
            strcpy(text, "NULL");
        else
            snprintf(text, sizeof text, "%p", p);
    }
};

} // namespace qv

#endif
