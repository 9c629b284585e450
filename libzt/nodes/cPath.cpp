// The flat C interface of paths.
#include <ztPath.h>

extern "C" ztPath *ztNewPath(void) { return new ztPath(ZTLIST_ELT_SIZE, 4); }

extern "C" ztType *ztGetPathClassType(void) { return ztPath::getClassType(); }
