// The loader's per-load state, the hierarchy conversion and the records
// handed to the node callback.
#ifndef ZTFLT_HIER_H
#define ZTFLT_HIER_H

#include "vkfile.h"

#include <ztMatStack.h>
#include <ztMatrix.h>

class ztSwitch;

// Reads and converts a file of the load (loadFltFile; the conversion's
// fuzz target serves files from memory).
typedef uint8_t *(*vkReadFileFuncType)(const char *name, long long *size);
extern vkReadFileFuncType vkReadFile;

// Converter attributes and values, and the state of the load under way.
extern fltRegisterNodeFuncType registerNode;
extern void *registerNodeData;
extern float useFrameRate;
extern int doFlatten;
extern int doClean;
extern int doCenterClipTex;
extern int doCombineLODs;
extern int doSequences;
extern int doUseLongIDs;
extern int doUseUnits;
extern int doBehaviors;
extern void *Arena;
extern ztMatStack *MStack;

// Load statistics: records converted and nodes made or removed.
struct vkStats {
    int dofs, groups, lods, objects, switches, cats, lights;
    int cleaned;
};
extern vkStats Stats;

// Push levels and files a load nests at most.
#define VK_MAX_DEPTH 256
#define VK_MAX_XREF_DEPTH 32
#define VK_MAX_FILES 65536
// Nodes that the copies of one load (instances, replications, reused
// references) may make: a fan-out of references doubles them per level.
#define VK_MAX_COPIES (1 << 18)

// Per-load set-up and tear-down (search path, matrix stack, statistics).
void hierInit(void);
void hierExit(void);
// Metres per unit of a header's units byte, over those of the target
// unit (converter mode 11).
double getVertMult(int unitsCode, const char *fileName);

// The conversion parent: the node a level's records go under, and the
// attribute adapter that applies to its geometry.
struct vkParent {
    const uint8_t *adapter;
    ztGroup *node;
};

// The records that follow a node or face record, up to the next record
// of another kind: its comment, long identifier, matrix, replicate and
// attribute adapter.
struct Ahead {
    const uint8_t *adapter, *comment, *longId, *matrix, *replicate;
    int flags; // 1 children, 2 subfaces, 4 extension block, 8 attribute block
};
Ahead LookAhead(const uint8_t *p, const uint8_t *end);
// The record after the block that the record at p opens (push and pop
// opcodes given; nested blocks counted), or `end` when it does not close.
const uint8_t *skipBlock(const uint8_t *p, const uint8_t *end, int push, int pop);

// The object whose faces are being converted is flat-shaded.
extern int FlatFlag;
// Converts the run of faces and light points at the file's cursor under
// the parent's node; moves the cursor past the run.
void ConvPolys(VkFile *file, vkParent parent);

// Converts the records of the file from its cursor to the end of the push
// level: 1 done, 0 failed.
int convTree(VkFile *file, vkParent parent, int depth);
// Starts the count of the files of a load (the main file).
void hierResetFileCount(void);
// The one warning of a load whose copies would pass its output budget
// (ZTD_LOAD_TRIANGLES): copies past it are left out.
void vkCopiesPastBudget(const VkFile *file);
// Merges the sibling LODs of a group that share a centre into LODs of
// several ranges; LODMergeWork counts the cells, sets and members looked
// at.
void combineLODs(ztGroup *group);
extern long long LODMergeWork;
// Removes empty and redundant groups below root; answers root, a node
// that can stand in its place, or NULL when it can go.
ztNode *cleanTree(ztNode *root);
// Regroups the children of a switch by the masks of its record: group k
// holds the children mask k selects, in order, in front of the children
// no mask selects (each reported), and the switch shows the current
// mask's group. With a node callback's data of -1, each child goes under
// a switch of its own instead, and the switch shows them all.
void InsertSwitchGroups(ztSwitch *sw, const fltRecord &r);
// Makes the copies an instance, a replication or a reused external
// reference asks for, for every file of the load.
void ResolveVkFiles(VkFile *root);

// ---- node-callback records (blocks of the shared arena) ----
fltCommentCb *NewCOMMENTcb(const uint8_t *record);
fltGroupCb *NewGROUPcb(const fltRecord &r, ztNode *scs);
fltObjectCb *NewOBJcb(const fltRecord &r);
fltLODCb *NewLODcb(const fltRecord &r, double unit, ztNode *scs);
fltDOFCb *NewDOFcb(const fltRecord &r, double unit);
fltSwitchCb *NewSWITCHcb(const fltRecord &r, ztNode *scs);
fltTextCb *NewTEXTcb(const fltRecord &r);
fltClipCb *NewCLIPPLANEcb(const fltRecord &r, double unit);
fltSoundCb *NewSOUNDcb(const fltRecord &r, VkFile *file);
fltEyepointCb *NewEYEcb(const fltRecord &r, double unit);
fltHeaderCb *NewHEADERcb(const fltRecord &r);
// The DOF's current transform: in-matrix, scale, rotations, translation,
// out-matrix.
void SetDOF_DCS(ztMatrix *m, const fltDOFCb *dof);

// ---- behaviours and clip regions ----
// The node's filter, wrapped in its handle in the node's private data.
void AttachDofFilter(ztDCS *dcs, const fltRecord &r, const uint8_t *comment, double unit);
void AttachSwitchFilter(ztSwitch *sw, const fltRecord &r, const uint8_t *comment, ztNode *scs);
// A DCS clipping its subtree by the record's enabled planes.
ztDCS *NewClipDCS(const fltRecord &r, double unit);

#endif
