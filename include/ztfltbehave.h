/* The OpenFlight loader's behaviours: the filters through which an outside
 * behaviour engine drives loaded degree-of-freedom and switch nodes, the
 * engine's calls, and the clip-region nodes. Included by ztflt.h.
 * Compiles as C and as C++. */
#ifndef ZTFLTBEHAVE_H
#define ZTFLTBEHAVE_H

#include <ztBase.h>
#include <ztDCS.h>
#include <ztNode.h>
#include <ztSwitch.h>
#include <ztfltload.h>

#include <stddef.h>
#include <stdint.h>

/* The loader's records these calls take (ztflt.h declares the key table
 * in full). */
#ifndef FLT_VKFILE_TYPEDEF
#define FLT_VKFILE_TYPEDEF
typedef struct VkFile VkFile;
#endif
#ifndef FLT_FILTERDOF_TYPEDEF
#define FLT_FILTERDOF_TYPEDEF
typedef struct fltFilterDof fltFilterDof;
#endif
#ifndef FLT_FILTERSWH_TYPEDEF
#define FLT_FILTERSWH_TYPEDEF
typedef struct fltFilterSwh fltFilterSwh;
#endif
#ifndef FLT_KEYTABLE_TYPEDEF
#define FLT_KEYTABLE_TYPEDEF
typedef struct fltKeyTable fltKeyTable;
#endif

/* The switch filter's one field. */
#define FLT_FIELD_SWITCH 2050

ZT_EXTERN_C_BEGIN

/* A filter for a DCS made from a DOF record, and for a switch made from a
 * switch record; NULL without a record. The filter owns the record and the
 * comment (blocks of the shared arena). */
extern ZTDLLEXPORT fltFilterDof *fltNewFilterDof(ztDCS *dcs, fltDOFCb *dof, fltCommentCb *comment,
                                                 double unitMultiplier);
extern ZTDLLEXPORT fltFilterSwh *fltNewFilterSwh(ztSwitch *sw, fltSwitchCb *record,
                                                 fltCommentCb *comment);

/* The engine's calls. Each answers 1 when the node has a filter that
 * supports the field (fltNodeLink: a filter), else 0. A put applies the
 * field's limits to *value (0 for NULL) and moves the node; a value that
 * is not a number, or infinite where no limit holds it, is refused: the
 * put answers 0 and nothing changes. A get writes the field's current
 * value through value. */
extern ZTDLLEXPORT int fltNodeLinkField(ztNode *node, int field);
extern ZTDLLEXPORT int fltNodeLink(ztNode *node, intptr_t link);
extern ZTDLLEXPORT int VKSRCHD_PutLinkValue(ztNode *node, int field, const float *value);
extern ZTDLLEXPORT int VKSRCHD_GetLinkValue(ztNode *node, int field, float *value);
/* The link word the engine stored in the node's filter (0 without one). */
extern ZTDLLEXPORT intptr_t fltGetNodeLink(ztNode *node);

/* A link graph's key table kept on a root node (not owned), and its data. */
extern ZTDLLEXPORT void fltRootNodeLinkGraph(ztNode *node, fltKeyTable *table);
extern ZTDLLEXPORT void *fltGetRootNodeLinkGraph(ztNode *node);

/* Memory of the shared arena for the engine. */
extern ZTDLLEXPORT void *IMM_getmemory(size_t n);
extern ZTDLLEXPORT void *IMM_getmemoryz(size_t n);
extern ZTDLLEXPORT void IMM_freememory(void *p);

/* The file's current record moved past its run of behaviour palette
 * records; answers the new position. */
extern ZTDLLEXPORT uint8_t *fltConvBehaviors(VkFile *file);

/* A DCS that clips its subtree by the enabled planes of the file's current
 * clip-region record. */
extern ZTDLLEXPORT ztDCS *fltConvClipPlane(VkFile *file);

ZT_EXTERN_C_END

#endif /* ZTFLTBEHAVE_H */
