/* Paths: the nodes from a root down to a node, top first, as a list of
 * pointers. Traversers follow them, and parent paths, light-source paths
 * and hit records are made of them.
 *
 * Compiles as C and as C++ (in C a ztPath is an opaque struct). */
#ifndef ZT_PATH_H
#define ZT_PATH_H

#include <ztBase.h>
#include <ztList.h>
#include <ztType.h>

#ifdef __cplusplus

class ZTDLLEXPORT ztPath : public ztList {
public:
    /* room n (at least 1); the element size is one pointer. */
    ztPath(int eltSize, int n);
    /* Built in memory its creator supplied (see ztList), without an array
     * until setFixedArray. */
    ztPath(int eltSize, int n, void *memory);
    ~ztPath() override;

    static void init();
    static ztType *getClassType() { return classType; }

protected:
    static ztType *classType;
};

#else
typedef struct ztPath ztPath;
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

/* An empty path of room 4. */
extern ZTDLLEXPORT ztPath *ztNewPath(void);
extern ZTDLLEXPORT ztType *ztGetPathClassType(void);

ZT_EXTERN_C_END

#endif /* ZT_PATH_H */
