// The hierarchy conversion: one walk per push level over a converted file
// image, one node per hierarchy record, with the records that follow a
// node (comment, long identifier, matrix, replicate, attribute adapter)
// read ahead of its children. External references load into file records
// of their own; instances, replications and reused references are copied
// once every file of the load has been converted.
#include "hier.h"

#include <ztDCS.h>
#include <ztFilePath.h>
#include <ztGeoSet.h>
#include <ztGeode.h>
#include <ztGroup.h>
#include <ztLOD.h>
#include <ztLightSource.h>
#include <ztMemory.h>
#include <ztNotify.h>
#include <ztSCS.h>
#include <ztSequence.h>
#include <ztSwitch.h>
#include <ztdu.h>
#include <ztu.h>

#include <float.h>
#include <limits.h>
#include <math.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

int FileCount; // files of the load so far

// Small records kept in the file record's lists until resolution.
struct XRefReuse {
    ztGroup *from;
    ztGroup *to;
};
struct InstanceRef {
    ztNode *node;
    ztGroup *parent;
};
struct Replication {
    ztNode *node;
    ztGroup *group;
    int count;
    ztMatrix matrix;
};

template <class T> T *newSmall()
{
    return static_cast<T *>(ztCalloc(1, sizeof(T), NULL));
}

const char *nodeName(const ztNode *n)
{
    const char *s = n != NULL ? n->nb_getName() : NULL;
    return s != NULL ? s : "";
}

int opcodeAt(const uint8_t *p) { return fltRecord::at(p, 0).opcode; }
int lengthAt(const uint8_t *p) { return fltRecord::at(p, 0).length; }

bool isIdentity(const fltRecord &m)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            if (fabsf(m.get<float>(4 + 16 * r + 4 * c, 0.0f) - (r == c ? 1.0f : 0.0f)) > 0.0001f)
                return false;
    return true;
}

} // namespace

// The record after the block that the record at p opens (push and pop
// opcodes given; nested blocks counted), or `end` when the block does not
// close. The pass checked every record's length, so the steps stay on
// record boundaries.
const uint8_t *skipBlock(const uint8_t *p, const uint8_t *end, int push, int pop)
{
    int level = 0;
    while (p < end) {
        const int op = opcodeAt(p);
        p += lengthAt(p);
        if (op == push)
            level++;
        else if (op == pop && --level == 0)
            return p;
    }
    return end;
}

Ahead LookAhead(const uint8_t *p, const uint8_t *end)
{
    Ahead a = {};
    int level = 0;
    while (p < end) {
        const fltRecord r = fltRecord::at(p, 0);
        const uint8_t *next = p + r.length;
        switch (r.opcode) {
        case 7: case 8: case 9: case 20: case 23: case 40: case 41: case 42: case 43:
        case 44: case 45: case 46: case 47: case 48: case 50: case 51: case 52: case 53:
        case 68: case 69: case 70: case 71: case 72: case 74: case 76: case 77: case 78:
        case 79: case 80: case 81: case 82: case 85: case 89: case 94: case 105: case 106:
        case 107: case 108: case 109: case 110: case 119: case 124:
            break;
        case 10: a.flags |= 1, level++; break;
        case 11: level--; break;
        case 19: a.flags |= 2; break;
        case 21:
            next = skipBlock(p, end, 21, 22);
            if (level == 0)
                a.flags |= 4;
            break;
        case 31: a.comment = p; break;
        case 33: a.longId = p; break;
        case 60: a.replicate = p; break;
        case 49:
            if (!isIdentity(r))
                a.matrix = p;
            break;
        case 122:
            next = skipBlock(p, end, 122, 123);
            if (level == 0) {
                a.flags |= 8;
                for (const uint8_t *q = p; q < next && a.adapter == NULL; q += lengthAt(q))
                    if (opcodeAt(q) == 125)
                        a.adapter = q;
            }
            break;
        default:
            return a;
        }
        p = next;
    }
    return a;
}

namespace {

// A node's name: the long identifier with mode 10, else the record's
// 8-byte identifier.
void NodeName(ztNode *node, const fltRecord &r, const uint8_t *longId)
{
    char name[512];
    name[0] = '\0';
    if (doUseLongIDs && longId != NULL) {
        const fltRecord l = fltRecord::at(longId, 0);
        const int n = l.length - 4 < (int)sizeof name - 1 ? l.length - 4 : (int)sizeof name - 1;
        memcpy(name, longId + 4, (size_t)(n > 0 ? n : 0));
        name[n > 0 ? n : 0] = '\0';
    } else if (r.has(4, 8)) {
        memcpy(name, r.p + 4, 8);
        name[8] = '\0';
    }
    if (name[0] != '\0')
        node->nb_setName(name);
}

// A matrix record with its translation row scaled by the file's unit.
void matrixOf(ztMatrix *m, const uint8_t *rec, double unit)
{
    const fltRecord r = fltRecord::at(rec, 0);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            m->mat[i][j] = r.get<float>(4 + 16 * i + 4 * j, 0.0f);
    for (int j = 0; j < 3; j++)
        m->mat[3][j] = (float)(m->mat[3][j] * unit);
}

ztSCS *NewSCS(const uint8_t *rec, double unit)
{
    ztMatrix m;
    matrixOf(&m, rec, unit);
    return ztNewSCS(&m);
}

void callback(ztNode *node, int code, void *record, const uint8_t *comment)
{
    if (registerNode != NULL)
        registerNode(node, code, record, NewCOMMENTcb(comment), registerNodeData);
    else if (record != NULL)
        ztFree(record);
}

// Attaches a child, or keeps it as the node of the instance definition
// the file awaits one level up.
void AddChild(VkFile *file, ztGroup *parent, ztNode *child, int depth)
{
    if (file->instanceLevel == depth - 1 && file->lastInstanceDef >= 0 &&
        file->lastInstanceDef < VK_MAX_INSTANCES) {
        // Kept unattached until the copies are made; freed with the file.
        file->instances[file->lastInstanceDef].node = child;
        file->instanceLevel = -2;
        return;
    }
    ztAddChild(parent, child);
}

// The state of one push level.
struct Level {
    VkFile *file;
    vkParent parent;
    vkParent cur;
    int depth;
    const uint8_t *pendingSwitch;

    // The node made for a record, under an SCS when a matrix follows it:
    // named, reported, attached, and (when children follow) the parent of
    // the next level.
    void place(ztGroup *node, const fltRecord &r, const Ahead &a, ztGroup *under, bool useMatrix,
               int code, void *(*record)(const fltRecord &, ztNode *, VkFile *), bool name = true)
    {
        ztGroup *attach = node;
        ztNode *scs = NULL;
        if (useMatrix && a.matrix != NULL) {
            ztSCS *s = NewSCS(a.matrix, file->unitMult);
            ztAddChild(s, node);
            attach = s;
            scs = s;
        }
        if (name)
            NodeName(node, r, a.longId);
        if (code != 0 && registerNode != NULL)
            callback(node, code, record != NULL ? record(r, scs, file) : NULL, a.comment);
        AddChild(file, parent.node, attach, depth);
        if (a.flags != 0) {
            cur.node = under != NULL ? under : node;
            if (a.adapter != NULL && fltRecord::at(a.adapter, 0).getBE<int32_t>(76, 0) == 1)
                cur.adapter = a.adapter;
        }
    }
};

void *groupRecord(const fltRecord &r, ztNode *scs, VkFile *) { return NewGROUPcb(r, scs); }
void *objRecord(const fltRecord &r, ztNode *, VkFile *) { return NewOBJcb(r); }
void *lodRecord(const fltRecord &r, ztNode *scs, VkFile *f)
{
    return NewLODcb(r, f->unitMult, scs);
}
void *soundRecord(const fltRecord &r, ztNode *, VkFile *f) { return NewSOUNDcb(r, f); }
void *textRecord(const fltRecord &r, ztNode *, VkFile *) { return NewTEXTcb(r); }
void *clipRecord(const fltRecord &r, ztNode *, VkFile *f)
{
    return NewCLIPPLANEcb(r, f->unitMult);
}

void ConvertGroup(Level &lv, const fltRecord &r, const Ahead &a)
{
    VkFile *file = lv.file;
    const uint32_t flags = r.get<uint32_t>(16, 0);
    ztGroup *node;
    if (doSequences && (flags & 0x60000000u)) {
        ztSequence *seq = ztNewSeq();
        ztSeqTime(seq, -1, 1.0 / (double)useFrameRate);
        // The swing bit decides: writers set it with the forward bit.
        ztSeqInterval(seq, (flags & 0x20000000u) ? ZTSEQ_PINGPONG : ZTSEQ_LOOP, 0, -1);
        ztSeqDuration(seq, 1.0f, -1);
        ztSeqMode(seq, ZTSEQ_RUN);
        node = seq;
    } else {
        node = ztNewGroup();
    }
    Stats.groups++;
    if (a.matrix != NULL && a.replicate != NULL) {
        // The node under a group of its own, copied under transforms at
        // the end of the load.
        ztGroup *holder = ztNewGroup();
        ztAddChild(holder, node);
        Replication *rep = newSmall<Replication>();
        if (rep != NULL) {
            rep->node = node;
            rep->group = holder;
            rep->count = fltRecord::at(a.replicate, 0).get<int16_t>(4, 0);
            matrixOf(&rep->matrix, a.matrix, file->unitMult);
            file->replications->add(rep);
        }
        NodeName(node, r, a.longId);
        callback(node, ZTFLT_CB_GROUP, registerNode ? NewGROUPcb(r, NULL) : NULL, a.comment);
        AddChild(file, lv.parent.node, holder, lv.depth);
        if (a.flags != 0) {
            lv.cur.node = node;
            if (a.adapter != NULL && fltRecord::at(a.adapter, 0).getBE<int32_t>(76, 0) == 1)
                lv.cur.adapter = a.adapter;
        }
        return;
    }
    lv.place(node, r, a, NULL, true, ZTFLT_CB_GROUP, groupRecord);
}

// A switch distance in single precision: one beyond it (a file's "always
// on" 1e300 or DBL_MAX, or an infinity once scaled to the file's units)
// is the largest float, so that the LOD takes the range.
float rangeOf(double d)
{
    return d > FLT_MAX ? FLT_MAX : d < -FLT_MAX ? -FLT_MAX : (float)d;
}

// LOD ranges from a record of opcode 3 or 73.
void convLOD(ztLOD *lod, const fltRecord &r, double unit)
{
    const bool dbl = r.opcode == 73;
    ztVec3 c;
    for (int i = 0; i < 3; i++)
        c.vec[i] = (float)((dbl ? r.get<double>(40 + 8 * i, 0.0)
                                : (double)r.get<int32_t>(28 + 4 * i, 0)) *
                           unit);
    lod->nb_setCenter(c);
    const double in = (dbl ? r.get<double>(16, 0.0) : (double)r.get<int32_t>(12, 0)) * unit;
    const double out = (dbl ? r.get<double>(24, 0.0) : (double)r.get<int32_t>(16, 0)) * unit;
    double far = in;
    if (fabs(in - out) <= 1e-7) {
        char id[9] = {0};
        if (r.has(4, 8))
            memcpy(id, r.p + 4, 8);
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  zero distance LOD interval %s", id);
        far += 0.01;
    }
    lod->nb_setRange(0, rangeOf(out));
    // A switch-in distance that is no number switches in as far as any.
    lod->nb_setRange(1, isnan(far) ? FLT_MAX : rangeOf(far));
}

void ConvertLOD(Level &lv, const fltRecord &r, const Ahead &a)
{
    ztLOD *lod = ztNewLOD();
    convLOD(lod, r, lv.file->unitMult);
    Stats.lods++;
    ztGroup *child = NULL;
    if (a.flags != 0) {
        child = ztNewGroup();
        ztAddChild(lod, child);
    }
    lv.place(lod, r, a, child, true, ZTFLT_CB_LOD, lodRecord);
}

void ConvertDOF(Level &lv, const fltRecord &r, const Ahead &a)
{
    ztDCS *dcs = ztNewDCS();
    fltDOFCb *dof = NewDOFcb(r, lv.file->unitMult);
    if (dof != NULL) {
        ztMatrix m;
        SetDOF_DCS(&m, dof);
        ztDCSMat(dcs, &m);
    }
    Stats.dofs++;
    NodeName(dcs, r, a.longId);
    callback(dcs, ZTFLT_CB_DOF, dof, a.comment);
    if (doBehaviors)
        AttachDofFilter(dcs, r, a.comment, lv.file->unitMult);
    // A matrix that follows places the DOF, as it places any other node.
    ztGroup *attach = dcs;
    if (a.matrix != NULL) {
        attach = NewSCS(a.matrix, lv.file->unitMult);
        ztAddChild(attach, dcs);
    }
    AddChild(lv.file, lv.parent.node, attach, lv.depth);
    if (a.flags != 0)
        lv.cur.node = dcs;
}

void ConvertSwitch(Level &lv, const fltRecord &r, const Ahead &a)
{
    ztSwitch *sw = ztNewSwitch();
    Stats.switches++;
    ztGroup *attach;
    ztNode *scs = NULL;
    if (a.matrix != NULL) {
        ztSCS *s = NewSCS(a.matrix, lv.file->unitMult);
        attach = s;
        scs = s;
    } else {
        attach = ztNewGroup();
    }
    ztAddChild(attach, sw);
    NodeName(sw, r, a.longId);
    if (registerNode != NULL)
        callback(sw, ZTFLT_CB_SWITCH, NewSWITCHcb(r, scs), a.comment);
    if (doBehaviors)
        AttachSwitchFilter(sw, r, a.comment, scs);
    AddChild(lv.file, lv.parent.node, attach, lv.depth);
    if (a.flags != 0)
        lv.cur.node = sw;
    lv.pendingSwitch = r.p;
}

} // namespace

// The children of a switch regrouped (hier.h). The work follows the
// children and the mask words: each group takes the children its words'
// bits name, the groups go in front in one pass, and the children they
// took leave the switch in one pass.
void InsertSwitchGroups(ztSwitch *sw, const fltRecord &r)
{
    const int32_t cur = r.get<int32_t>(16, 0);
    const int32_t w = r.get<int32_t>(24, 0);
    // Without mask words there are no masks (the pass checked that the
    // w x m words lie inside the record).
    const int32_t m = w > 0 ? std::max<int32_t>(r.get<int32_t>(20, 0), 0) : 0;
    const int n = sw->nb_getNumChildren();
    if (registerNodeData != NULL && *static_cast<const int32_t *>(registerNodeData) < 0) {
        for (int i = 0; i < n; i++) {
            ztNode *child = sw->nb_getChild(i);
            ztSwitch *one = ztNewSwitch();
            ztRef(child);
            sw->zt_replaceChildAt(i, one);
            ztAddChild(one, child);
            ztUnref(child);
        }
        ztSwitchVal(sw, -1.0f);
        return;
    }
    std::vector<ztNode *> children((size_t)n);
    for (int i = 0; i < n; i++)
        children[(size_t)i] = sw->nb_getChild(i);
    // The words that name children: bits past the last child name none.
    const int32_t words = std::min<int32_t>(w, (int32_t)((n + 31) / 32));
    std::vector<ztNode *> groups((size_t)m);
    for (int32_t k = 0; k < m; k++) {
        ztGroup *g = ztNewGroup();
        for (int32_t j = 0; j < words; j++)
            for (uint32_t bits = r.get<uint32_t>(28 + 4 * (k * w + j), 0); bits != 0;
                 bits &= bits - 1) {
                const int i = 32 * j + __builtin_ctz(bits);
                if (i < n)
                    ztAddChild(g, children[(size_t)i]);
            }
        groups[(size_t)k] = g;
    }
    if (m > 0)
        sw->zt_insertChildrenAt(0, groups.data(), m);
    // A child some group took leaves the switch (its first entry left, as
    // ztRemoveChild takes it: a child listed twice counts its parents less
    // the entries already gone).
    std::vector<unsigned char> drop((size_t)m + (size_t)n, 0);
    std::unordered_map<const ztNode *, int> gone;
    for (int i = 0; i < n; i++) {
        const ztNode *child = children[(size_t)i];
        auto it = gone.find(child);
        const int left = child->nb_getNumParents() - (it != gone.end() ? it->second : 0);
        if (left > 1) {
            drop[(size_t)m + (size_t)i] = 1;
            gone[child]++;
        } else {
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  switch(%s) doesn't select child(%s)",
                     nodeName(sw), nodeName(children[(size_t)i]));
        }
    }
    sw->zt_removeChildrenAt(drop.data(), (int)drop.size());
    ztSwitchVal(sw, (float)cur);
}

namespace {

// The file of the load that the reference names (found as `id`) whose
// palettes would be the same for this reference, or NULL.
VkFile *FindVkFile(VkFile *root, VkFile *referrer, const uint8_t *rec, const VkFileId &id)
{
    const char *name = reinterpret_cast<const char *>(rec + 4);
    void *attr = vkNewGCAttr(doOldStyleXRefs);
    VkFile **trial = vkNewOverrideFiles();
    VkFile *found = NULL;
    for (VkFile *f = root; f != NULL && found == NULL && attr != NULL && trial != NULL;
         f = f->next) {
        if (f->node == NULL || !vkIsFile(f, id, name))
            continue;
        if (root->revision >= 1420) {
            vkGCAttrFromXRef(attr, rec + 204);
            vkForceXRefFlags(attr);
        } else {
            vkCopyGCAttr(attr, f->gcAttr);
        }
        void *savedAttr = f->gcAttr;
        VkFile **savedOverrides = f->overrides;
        VkFile *savedParent = f->parent;
        f->gcAttr = attr;
        f->overrides = trial;
        f->parent = referrer;
        vkFindOverrideFiles(f);
        const bool same = vkEqualOverrideFiles(trial, savedOverrides) != 0;
        f->gcAttr = savedAttr;
        f->overrides = savedOverrides;
        f->parent = savedParent;
        if (same) {
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_RESOURCE, "  referencing %s", name);
            found = f;
        }
    }
    vkFreeGCAttr(attr);
    vkFreeVkOverrideFiles(trial);
    return found;
}

// Why a reference from `file` to the file found as `id` is not followed
// (a cycle), or with `newFile` why no new file is loaded for it; NULL when
// nothing stops it.
const char *refusal(const VkFile *file, const VkFileId &id, const char *name, bool newFile)
{
    int depth = 0;
    for (const VkFile *f = file; f != NULL; f = f->parent, depth++)
        if (vkIsFile(f, id, name))
            return "it references one of the files that reference it";
    if (!newFile)
        return NULL;
    if (depth >= VK_MAX_XREF_DEPTH)
        return "references nest too deep";
    if (FileCount >= VK_MAX_FILES)
        return "the load holds too many files";
    return NULL;
}

void ConvertExternal(Level &lv, const fltRecord &r, const Ahead &a)
{
    VkFile *file = lv.file;
    if (r.length < 212 || memchr(r.p + 4, 0, VK_FILE_NAME) == NULL) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                 "  bad external reference record of length %d at byte %lld in %s", r.length,
                 (long long)(r.p - file->image), file->name);
        return;
    }
    const char *name = reinterpret_cast<const char *>(r.p + 4);
    // Found on the search path, else beside the referencing file; the
    // file found is the one the load knows, however it is named.
    char found[ZT_FILEPATH_MAX + 2];
    const bool onDisk = vkFindNamedFile(name, file, found, R_OK) != 0;
    const VkFileId id = vkFileIdOf(onDisk ? found : NULL);
    const char *why = refusal(file, id, name, false);
    if (why != NULL) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  couldn't resolve external reference %s: %s",
                 name, why);
        return;
    }
    ztGroup *node = a.matrix != NULL ? NewSCS(a.matrix, file->unitMult) : ztNewGroup();
    if (VkFile *match = FindVkFile(RootVkFile, file, r.p, id)) {
        AddChild(file, lv.parent.node, node, lv.depth);
        XRefReuse *reuse = newSmall<XRefReuse>();
        if (reuse != NULL) {
            reuse->from = match->node;
            reuse->to = node;
            file->xrefReuses->add(reuse);
        }
        return;
    }
    why = refusal(file, id, name, true);
    VkFile *nf = why == NULL ? vkNewFile(name, file) : NULL;
    if (nf == NULL) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  couldn't resolve external reference %s: %s",
                 name, why != NULL ? why : "out of memory");
        ztDelete(node);
        return;
    }
    FileCount++;
    // vkNewFile appended the record; it belongs after the referencing file.
    VkFile **link = &RootVkFile->next;
    while (*link != nf)
        link = &(*link)->next;
    *link = NULL;
    nf->next = file->next;
    file->next = nf;
    if (file->revision >= 1420) {
        vkGCAttrFromXRef(nf->gcAttr, r.p + 204);
        vkForceXRefFlags(nf->gcAttr);
    }
    vkFindOverrideFiles(nf);
    nf->node = ztNewGroup();
    nf->node->nb_setName(name);
    const char *path = name;
    if (onDisk) {
        vkSetFoundPath(nf, found);
        path = found;
    }
    long long size = 0;
    uint8_t *image = vkReadFile(path, &size);
    if (image == NULL) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  couldn't resolve external reference %s", name);
        ztDelete(nf->node);
        nf->node = NULL; // never a copy's source
        ztDelete(node);
        return;
    }
    nf->image = nf->cursor = image;
    nf->end = image + size;
    nf->size = size;
    CurVkFile = nf;
    vkParent top = {lv.parent.adapter, nf->node};
    convTree(nf, top, 0);
    CurVkFile = file;
    AddChild(file, lv.parent.node, node, lv.depth);
    ztAddChild(node, nf->node);
    // The palettes pointed into the image.
    nf->image = nf->cursor = nf->end = NULL;
    nf->colorTable = nf->matTable = nf->vertexPalette = NULL;
    ztFree(image);
}

void InstanceDef(VkFile *file, const fltRecord &r, int depth)
{
    const int32_t n = r.get<int32_t>(4, 0);
    const int idx = n > file->lastInstanceDef ? n : file->lastInstanceDef + 1;
    if (idx < 0 || idx >= VK_MAX_INSTANCES) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                 "  instance definition %d beyond the %d the loader holds", n, VK_MAX_INSTANCES);
        file->instanceLevel = -2;
        return;
    }
    if (idx != n) {
        const int32_t v = idx;
        memcpy(const_cast<uint8_t *>(r.p) + 4, &v, 4);
    }
    file->lastInstanceDef = idx;
    file->instances[idx].def = idx;
    file->instanceLevel = depth;
}

void InstanceRefRecord(VkFile *file, const fltRecord &r, ztGroup *parent)
{
    const int32_t n = r.get<int32_t>(4, 0);
    for (int i = 0; i <= file->lastInstanceDef && i < VK_MAX_INSTANCES; i++) {
        if (file->instances[i].node != NULL && file->instances[i].def == n) {
            InstanceRef *ref = newSmall<InstanceRef>();
            if (ref != NULL) {
                ref->node = file->instances[i].node;
                ref->parent = parent;
                file->instanceRefs->add(ref);
            }
            return;
        }
    }
    ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  could not find instance ref %d", n);
}

// The vertex palette's length: at least its own 8 bytes, within the file
// and on a record boundary. The record after it, or NULL.
const uint8_t *vertexPaletteEnd(VkFile *file, const fltRecord &r)
{
    const int32_t len = r.get<int32_t>(4, 0);
    if (len < 8 || len > file->end - r.p)
        return NULL;
    const uint8_t *target = r.p + len;
    const uint8_t *p = r.p;
    while (p < target)
        p += lengthAt(p);
    return p == target ? target : NULL;
}

bool fail(VkFile *file, const fltRecord &r, const char *why)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT, "  %s at byte %lld in %s", why,
             (long long)(r.p - file->image), file->name);
    return false;
}

} // namespace

int convTree(VkFile *file, vkParent parent, int depth)
{
    if (depth > VK_MAX_DEPTH) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT, "  pushes nested deeper than %d levels in %s",
                 VK_MAX_DEPTH, file->name);
        return 0;
    }
    Level lv = {file, parent, parent, depth, NULL};
    while (file->cursor < file->end) {
        uint8_t *p = file->cursor;
        const fltRecord r = fltRecord::at(p, 0);
        uint8_t *next = p + r.length;
        const Ahead a = (r.opcode == 2 || r.opcode == 3 || r.opcode == 73 || r.opcode == 4 ||
                         r.opcode == 13 || r.opcode == 14 || r.opcode == 87 || r.opcode == 91 ||
                         r.opcode == 92 || r.opcode == 95 || r.opcode == 96 || r.opcode == 98 ||
                         r.opcode == 101 || r.opcode == 63 || r.opcode == 1)
                            ? LookAhead(next, file->end)
                            : Ahead();
        switch (r.opcode) {
        case 1: {
            double unit = getVertMult(r.get<uint8_t>(62, 0), file->name);
            const int16_t k = r.get<int16_t>(60, 0);
            if (k == 0)
                ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                         "  unit multiplier of 0 in %s taken as 1", file->name);
            else if (k > 0)
                unit *= k;
            else
                unit /= -(double)k;
            file->unitMult = unit;
            file->header126 = r.get<int16_t>(126, 0);
            file->revision = r.get<int32_t>(12, 0);
            file->projection = r.get<int32_t>(92, 0);
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY, "    format revision %d", file->revision);
            if (registerNode != NULL)
                callback(file->node, ZTFLT_CB_HEADER, NewHEADERcb(r), a.comment);
            break;
        }
        case 2: ConvertGroup(lv, r, a); break;
        case 3:
        case 73: ConvertLOD(lv, r, a); break;
        case 4:
        case 92: {
            ztGroup *node = ztNewGroup();
            if (r.opcode == 4)
                Stats.objects++;
            file->cursor = next;
            if (a.flags != 0) {
                // The object's faces take its flat-shading bit, and its
                // attribute adapter when that one applies.
                const bool own =
                    a.adapter != NULL && fltRecord::at(a.adapter, 0).getBE<int32_t>(76, 0) == 1;
                FlatFlag = r.opcode == 4 && (r.get<uint32_t>(12, 0) & 0x08000000u) != 0;
                ConvPolys(file, vkParent{own ? a.adapter : lv.parent.adapter, node});
                FlatFlag = 0;
            }
            next = file->cursor;
            if (r.opcode == 92)
                node->nb_setTravMask(ZTTRAV_DRAW, 0, ZTTRAV_SET_SELF | ZTTRAV_SET_DESCEND,
                                     ZTBITOP_SET),
                    node->nb_setTravMask(ZTTRAV_ISECT, 0, ZTTRAV_SET_SELF | ZTTRAV_SET_DESCEND,
                                         ZTBITOP_SET);
            Ahead noChildren = a;
            noChildren.flags = 0;
            lv.place(node, r, noChildren, NULL, true,
                     r.opcode == 4 ? ZTFLT_CB_OBJECT : ZTFLT_CB_ROAD_PATH,
                     r.opcode == 4 ? objRecord : NULL);
            break;
        }
        case 5:
        case 84:
        case 111:
            ConvPolys(file, lv.parent);
            next = file->cursor;
            break;
        case 10: {
            if (registerNode != NULL)
                registerNode(NULL, ZTFLT_CB_PUSH, NULL, NULL, registerNodeData);
            file->cursor = next;
            if (!convTree(file, lv.cur, depth + 1))
                return 0;
            next = file->cursor;
            if (lv.pendingSwitch != NULL) {
                if (lv.cur.node != NULL && ztIsOfType(lv.cur.node, ztSwitch::getClassType())) {
                    InsertSwitchGroups(static_cast<ztSwitch *>(lv.cur.node),
                                       fltRecord::at(lv.pendingSwitch, 0));
                    lv.pendingSwitch = NULL;
                } else {
                    ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                             "  cur.parent in error, should be switch - %s", nodeName(lv.cur.node));
                }
            }
            break;
        }
        case 11:
            if (registerNode != NULL)
                registerNode(NULL, ZTFLT_CB_POP, NULL, NULL, registerNodeData);
            // A switch's masks and a sequence's frames number the
            // children as the file has them: no LODs merged there.
            if (doCombineLODs && parent.node != NULL &&
                !ztIsOfType(parent.node, ztSwitch::getClassType()) &&
                !ztIsOfType(parent.node, ztSequence::getClassType()))
                combineLODs(parent.node);
            file->cursor = next;
            return 1;
        case 13:
        case 14: ConvertDOF(lv, r, a); break;
        case 21: next = const_cast<uint8_t *>(skipBlock(p, file->end, 21, 22)); break;
        case 122: next = const_cast<uint8_t *>(skipBlock(p, file->end, 122, 123)); break;
        case 32:
            if (!vkConvColorTable(p))
                return 0;
            break;
        case 61: InstanceRefRecord(file, r, lv.cur.node); break;
        case 62: InstanceDef(file, r, depth); break;
        case 63: ConvertExternal(lv, r, a); break;
        case 64: file->textures->add(p); break;
        case 102: file->lightPalettes->add(p); break;
        case 112: file->texMaps->add(p); break;
        case 65:
        case 83:
            if (registerNode != NULL) {
                fltEyepointCb *eye = NewEYEcb(r, file->unitMult);
                if (eye != NULL)
                    callback(NULL, ZTFLT_CB_EYEPOINT, eye, NULL);
                else
                    ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                             "  short eyepoint palette record (%d bytes) in %s", r.length,
                             file->name);
            }
            break;
        case 66:
            if (!vkConvMatTable(p, doMonochrome))
                return 0;
            break;
        case 113: fltAddMaterial(file->materials, p, doMonochrome); break;
        case 67: {
            const uint8_t *after = vertexPaletteEnd(file, r);
            if (after == NULL)
                return fail(file, r, "bad vertex palette length");
            file->vertexPalette = p;
            next = const_cast<uint8_t *>(after);
            break;
        }
        case 87: {
            ztGroup *node = a.matrix != NULL ? NewSCS(a.matrix, file->unitMult) : ztNewGroup();
            lv.place(node, r, a, NULL, false, 0, NULL, r.has(4, 1) && r.p[4] != 0);
            break;
        }
        case 90:
            if (doBehaviors) {
                file->cursor = p;
                next = fltConvBehaviors(file);
            }
            break;
        case 91: {
            ztGroup *node = a.matrix != NULL ? NewSCS(a.matrix, file->unitMult) : ztNewGroup();
            lv.place(node, r, a, NULL, false, ZTFLT_CB_SOUND, soundRecord);
            break;
        }
        case 93:
            file->cursor = p;
            if (!vkConvSoundTable(file))
                return 0;
            while (next < file->end && opcodeAt(next) == 93)
                next += lengthAt(next);
            break;
        case 95:
        case 98: {
            ztDCS *dcs = r.opcode == 98 ? NewClipDCS(r, file->unitMult) : ztNewDCS();
            lv.place(dcs, r, a, NULL, r.opcode == 98, r.opcode == 95 ? ZTFLT_CB_TEXT : ZTFLT_CB_CLIP,
                     r.opcode == 95 ? textRecord : clipRecord);
            break;
        }
        case 96: ConvertSwitch(lv, r, a); break;
        case 101: {
            Stats.lights++;
            // Exported to the scene when the format's flag bit 3 is set.
            if (!(r.get<uint32_t>(24, 0) & 0x10000000u))
                break;
            ztLightSource *ls = vkMakeLSource(file, p);
            if (ls == NULL)
                break;
            ztGroup *holder = a.matrix != NULL ? NewSCS(a.matrix, file->unitMult) : ztNewGroup();
            ztAddChild(holder, ls);
            NodeName(ls, r, a.longId);
            char id[9] = {0};
            memcpy(id, r.p + 4, 8);
            ztNotify(ZT_NFY_INFO, ZT_NFY_RESOURCE, "  exporting light %s to real-time", id);
            if (registerNode != NULL)
                callback(ls, ZTFLT_CB_LIGHT, vkSetLIGHTSRCcb(p, holder), a.comment);
            AddChild(file, lv.parent.node, holder, depth);
            if (a.flags != 0)
                lv.cur.node = holder;
            break;
        }
        case 115:
            Stats.cats++;
            ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT,
                     "ConvertCAT: no CAT support is available. Advancing file\n");
            break;
        case 23: case 31: case 33: case 40: case 41: case 42: case 43: case 44: case 45:
        case 46: case 47: case 48: case 49: case 51: case 52: case 53: case 60: case 74:
        case 76: case 77: case 78: case 79: case 80: case 81: case 82: case 88: case 94:
        case 103: case 104: case 105: case 106: case 107: case 108: case 109: case 110:
        case 119: case 124:
            break;
        default:
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT, "  convTree(%s) unexpected record %d \"%s\" found.",
                     nodeName(parent.node), r.opcode,
                     GetOpcodeName(r.opcode > 125 ? 0 : r.opcode));
            lv.cur = parent;
            if (r.opcode <= 0) {
                ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT,
                         "  invalid record at offset 0x%llx, depth %d, bailing out ...",
                         (unsigned long long)(p - file->image), depth);
                return depth == 0 ? 1 : 0;
            }
            break;
        }
        file->cursor = next;
    }
    // The records have ended: below the top level, inside a push. The
    // file's top level says so once for the whole file.
    if (depth > 0)
        file->endsOpen = true;
    else if (file->endsOpen)
        ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT,
                 "  %s ends early, with pushes still open: loaded as far as it goes", file->name);
    return 1;
}

namespace {

int CopyBudget; // nodes the copies of a load may still make

// What one copy of a geoset makes, counted as the builders count: a
// triangle, a line or a point each.
long long primitivesOf(ztGeoSet *g)
{
    const long long n = ztGetGSetNumPrims(g);
    const int *len = ztGetGSetPrimLengths(g);
    auto strips = [&](int fewer) {
        long long items = 0;
        for (long long i = 0; len != NULL && i < n; i++)
            items += len[i] > fewer ? len[i] - fewer : 0;
        return items;
    };
    switch (ztGetGSetPrimType(g)) {
    case ZTGS_QUADS: return 2 * n;
    case ZTGS_LINESTRIPS:
    case ZTGS_FLAT_LINESTRIPS: return strips(1);
    case ZTGS_TRISTRIPS:
    case ZTGS_FLAT_TRISTRIPS:
    case ZTGS_TRIFANS:
    case ZTGS_FLAT_TRIFANS:
    case ZTGS_POLYS: return strips(2);
    default: return n;
    }
}

// Whether `count` copies of the subtree fit the load's budgets, of nodes
// and of triangles (which they then take); shared subtrees count at each
// appearance, as a copy makes them.
bool takeCopies(ztNode *node, int count, const VkFile *file)
{
    long long need = 0, made = 0;
    std::vector<ztNode *> todo(1, node);
    while (!todo.empty() && need <= CopyBudget && made <= ZTD_LOAD_TRIANGLES) {
        ztNode *n = todo.back();
        todo.pop_back();
        need++;
        if (ztIsOfType(n, ztGetGeodeClassType())) {
            ztGeode *g = static_cast<ztGeode *>(n);
            for (int i = 0; i < ztGetNumGSets(g); i++)
                made += primitivesOf(ztGetGSet(g, i));
        }
        if (ztIsOfType(n, ztGetGroupClassType())) {
            const ztGroup *g = static_cast<const ztGroup *>(n);
            for (int i = 0; i < g->nb_getNumChildren(); i++)
                todo.push_back(g->nb_getChild(i));
        }
    }
    need *= count;
    if (need > CopyBudget) {
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                 "  copies in %s would pass %d nodes, %s not copied", file->name, VK_MAX_COPIES,
                 nodeName(node));
        CopyBudget = 0;
        return false;
    }
    if (made > ZTD_LOAD_TRIANGLES || !ztdTakeLoadTriangles(made * count)) {
        vkCopiesPastBudget(file);
        return false;
    }
    CopyBudget -= (int)need;
    return true;
}

void ResolveOne(VkFile *f)
{
    ztdConfigASDs(f->terrains);
    ztList *reps = f->replications;
    for (int i = reps->getNum() - 1; i >= 0; i--) {
        const Replication *rep = static_cast<const Replication *>((*reps)[i]);
        if (rep->count <= 0 || !takeCopies(rep->group, rep->count, f))
            continue;
        ztResetMStack(MStack);
        for (int k = 0; k < rep->count; k++) {
            ztPreMultMStack(MStack, &rep->matrix);
            ztMatrix m;
            ztGetMStack(MStack, &m);
            ztSCS *scs = ztNewSCS(&m);
            ztAddChild(scs, rep->node);
            ztAddChild(rep->group, scs);
        }
    }
    for (int i = 0; i < f->instanceRefs->getNum(); i++) {
        const InstanceRef *ref = static_cast<const InstanceRef *>((*f->instanceRefs)[i]);
        if (!takeCopies(ref->node, 1, f))
            continue;
        ztNode *copy = ztClone(ref->node, 0);
        if (copy == NULL)
            continue;
        ztAddChild(ref->parent, copy);
        if (registerNode != NULL)
            registerNode(copy, ZTFLT_CB_INSTANCE, NULL, NULL, registerNodeData);
    }
    for (int i = 0; i < f->xrefReuses->getNum(); i++) {
        const XRefReuse *reuse = static_cast<const XRefReuse *>((*f->xrefReuses)[i]);
        if (!takeCopies(reuse->from, 1, f))
            continue;
        ztNode *copy = ztClone(reuse->from, 0);
        if (copy == NULL)
            continue;
        ztAddChild(reuse->to, copy);
        if (registerNode != NULL)
            registerNode(copy, ZTFLT_CB_INSTANCE, NULL, NULL, registerNodeData);
    }
}

} // namespace

void ResolveVkFiles(VkFile *root)
{
    // From the list's end to its start, without recursion.
    int n = 0;
    for (VkFile *f = root; f != NULL; f = f->next)
        n++;
    VkFile **files = static_cast<VkFile **>(ztMalloc((unsigned)n * sizeof(VkFile *) + 1, NULL));
    if (files == NULL)
        return;
    n = 0;
    for (VkFile *f = root; f != NULL; f = f->next)
        files[n++] = f;
    CopyBudget = VK_MAX_COPIES;
    while (n > 0)
        ResolveOne(files[--n]);
    ztFree(files);
}

void hierResetFileCount(void) { FileCount = 1; }

