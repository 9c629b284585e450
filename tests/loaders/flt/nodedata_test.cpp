// Per-file palette overrides, the converter modes of the user-data slots,
// and the loader's per-node classes with the node user data that holds
// them.
#include "filters.h"
#include "vkfile.h"

#include "../toolkit.h"
#include "support/child.h"
#include "support/notifycapture.h"

#include <ztGroup.h>
#include <ztMemory.h>
#include <ztObject.h>
#include <ztSCS.h>
#include <ztu.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

using zttest::NotifyCapture;

// Attribute sets: their defaults, bounds, the flags of an external
// reference (from the most significant bit of the word at 208) and mode
// 18's forced override.
TEST(FltOverrides, AttributeSets)
{
    loadertest::configure();
    // The argument picks the defaults: both sets start with attributes 6 to 8 at 1, and the set
    // made with 1 also has 3 to 5 at 1. The rest of 0 to 9 start at 0.
    void *old = vkNewGCAttr(0), *newer = vkNewGCAttr(1);
    for (int k = 0; k <= 9; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(vkGetGCAttrValue(old, k), k >= 6 && k <= 8 ? 1 : 0);
        EXPECT_EQ(vkGetGCAttrValue(newer, k), k >= 3 && k <= 8 ? 1 : 0);
    }
    // Values are kept as plain numbers, not reduced to on or off: -3 reads back as -3. With NULL
    // for the set, a write does nothing and a read gives 0.
    vkSetGCAttrValue(old, 1, -3);
    vkSetGCAttrValue(old, 9, 1);
    vkSetGCAttrValue(NULL, 3, 1);
    EXPECT_EQ(vkGetGCAttrValue(old, 1), -3);
    EXPECT_EQ(vkGetGCAttrValue(NULL, 3), 0);
    // The destination comes first. Zeros are copied too, so attribute 3, which was 1 in `newer`,
    // becomes 0 as in `old`.
    vkCopyGCAttr(newer, old);
    EXPECT_EQ(vkGetGCAttrValue(newer, 1), -3);
    EXPECT_EQ(vkGetGCAttrValue(newer, 3), 0);
    vkCopyGCAttr(NULL, old);

    // Reference flags: colour, material, texture, line style, sound,
    // light source, then the shader bit.
    const struct {
        // Bytes 0 and 1 are read as signed numbers into attributes 1 and 2, so 0xfe gives -2. Byte
        // 4 holds the flags: 0x80 sets attribute 3, 0x40 sets 4, 0x20 sets 5, and 0x1c (0x10, 0x08
        // and 0x04 together) sets 6, 7 and 8. The last row sets only lower bits, and no attribute
        // changes from 0.
        uint8_t bytes[8];
        int expect[8]; // attributes 1 to 8
    } refs[] = {
        {{5, 0xfe, 0, 0, 0x80, 0, 0, 0}, {5, -2, 1, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0x40, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0x20, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0}},
        {{0, 0, 0, 0, 0x1c, 0, 0, 0}, {0, 0, 0, 0, 0, 1, 1, 1}},
        {{0, 0, 0, 0, 0x01, 0xff, 0xff, 0xff}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &r : refs)
        for (int force : {0, 1}) {
            // The mode is global to the converter, not part of the attribute set. The value 1
            // comes last, so the loop ends on the mode's default.
            ztdConverterMode_flt(ZTFLT_FORCE_XREF_FLAGS, force);
            // Each round reads the record again before forcing, so values forced in an earlier
            // round do not carry over into this one.
            vkGCAttrFromXRef(old, r.bytes);
            vkForceXRefFlags(old);
            // Forcing applies only when the reference sets none of attributes 3 to 5, and then
            // turns on all three. For flags 0x1c with force 1, attributes 3 to 5 become 1 and 6 to
            // 8 stay 1; for 0x80, attribute 3 is already set, so 4 and 5 stay 0.
            const bool forced = force && !r.expect[2] && !r.expect[3] && !r.expect[4];
            for (int k = 1; k <= 8; k++)
                EXPECT_EQ(vkGetGCAttrValue(old, k), forced && k >= 3 && k <= 5 ? 1 : r.expect[k - 1])
                    << "flags " << (int)r.bytes[4] << " force " << force << " attribute " << k;
        }
    vkFreeGCAttr(old);
    vkFreeGCAttr(newer);
    vkFreeGCAttr(NULL);
}

// Override files along a chain of referencing files: each kind goes to
// the nearest file, from the file itself up, that supplies its own
// palette; the palette lookups then read that file's palette.
TEST(FltOverrides, ParentChains)
{
    loadertest::configure();
    VkFile *root = vkNewFile("root.flt", NULL);
    // An attribute of 1 says that the file supplies its own palette of that kind: 3 is colour, 4
    // material, 5 texture. The values have to be in place before vkFindOverrideFiles, which turns
    // them into file pointers.
    for (int k = 3; k <= 5; k++)
        vkSetGCAttrValue(root->gcAttr, k, 1);
    vkFindOverrideFiles(root);
    VkFile *mid = vkNewFile("mid.flt", root);
    VkFile *leaf = vkNewFile("leaf.flt", mid);
    // Here mid supplies only materials and, below, leaf only textures. For leaf this gives:
    // colour, 0 in leaf and mid, so root; material, 0 in leaf and 1 in mid, so mid; texture, 1 in
    // leaf, so leaf itself.
    vkSetGCAttrValue(mid->gcAttr, 3, 0);
    vkSetGCAttrValue(mid->gcAttr, 4, 1);
    vkSetGCAttrValue(mid->gcAttr, 5, 0);
    for (int k = 3; k <= 5; k++)
        vkSetGCAttrValue(leaf->gcAttr, k, 0);
    vkSetGCAttrValue(leaf->gcAttr, 5, 1);
    vkFindOverrideFiles(mid);
    vkFindOverrideFiles(leaf);
    const struct {
        VkFile *file;
        VkFile *expect[3]; // colour, material, texture
    } table[] = {{root, {root, root, root}}, {mid, {root, mid, root}}, {leaf, {root, mid, leaf}}};
    for (const auto &row : table)
        for (int k = 3; k <= 5; k++)
            EXPECT_EQ(vkGetOverrideFile(row.file->overrides, k), row.expect[k - 3])
                << row.file->name << " kind " << k;
    EXPECT_EQ(vkGetOverrideFile(leaf->overrides, 8), leaf); // its own light sources
    EXPECT_EQ(vkGetOverrideFile(leaf->overrides, 9), nullptr);
    EXPECT_EQ(vkGetOverrideFile(NULL, 3), nullptr);
    // The two sets agree on colour and material but not on texture: root's for mid, leaf's own for
    // leaf.
    EXPECT_EQ(vkEqualOverrideFiles(mid->overrides, leaf->overrides), 0);
    VkFile **same = vkNewOverrideFiles();
    // Row 2 of the table is leaf's. Kinds 6 and 7 stay as vkNewOverrideFiles leaves them, and the
    // sets still compare equal once kind 8 matches too.
    for (int k = 3; k <= 5; k++)
        vkSetOverrideFile(same, k, table[2].expect[k - 3]);
    vkSetOverrideFile(same, 8, root); // light sources count as well
    EXPECT_EQ(vkEqualOverrideFiles(same, leaf->overrides), 0);
    vkSetOverrideFile(same, 8, leaf);
    EXPECT_EQ(vkEqualOverrideFiles(same, leaf->overrides), 1);
    EXPECT_EQ(vkEqualOverrideFiles(same, NULL), 0);
    vkFreeVkOverrideFiles(same);
    vkFreeVkOverrideFiles(NULL);

    // The leaf's colour palette is the root's: its own record is not
    // installed, and its materials are looked up in mid's list.
    uint8_t rootPal[532] = {0, 32, 0x02, 0x14}, leafPal[532] = {0, 32, 0x02, 0x14};
    const uint16_t red = 255;
    memcpy(rootPal + 4, &red, 2);
    root->revision = leaf->revision = 1400;
    // vkConvColorTable takes its file from CurVkFile, not from an argument, so this has to be set
    // before each call. CurVkFile stays at leaf afterwards, and the vkConvColor call below relies
    // on that.
    CurVkFile = root;
    vkConvColorTable(rootPal);
    CurVkFile = leaf;
    vkConvColorTable(leafPal);
    EXPECT_EQ(leaf->colorTable, rootPal);
    float c[4];
    // Colour 0 has 255 for red in rootPal and 0 in leafPal, so a red of 1.0 shows that the lookup
    // for leaf went to root's palette.
    vkConvColor(c, 0, 127, 1.0f);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    mid->revision = 1610;
    uint8_t mat[84] = {113, 0, 84, 0};
    const float amb = 0.25f;
    memcpy(mat + 24, &amb, 4);
    // The material goes into mid's list only. Asking leaf for index 0 finds it because leaf's file
    // for kind 4 is mid; the 0.25 stored at byte 24 comes back as the first float.
    fltAddMaterial(mid->materials, mat, 0);
    ASSERT_NE(fltGetMaterial(leaf, 0), nullptr);
    EXPECT_FLOAT_EQ(fltGetMaterial(leaf, 0)[0], 0.25f);
    // The colour table is kept as a pointer to rootPal, an array on this test's stack, so the
    // files must be freed before the test returns.
    vkFreeFiles();
}

namespace {

// What the object's own print writes to a FILE, as a string. A NULL prefix prints like an empty
// one.
std::string printed(const void *obj, const char *prefix)
{
    return zttest::printed([&](FILE *f) { ztGetMemory(obj)->print(0, 0, prefix, f); });
}

// The text of %p differs between platforms, so the expected strings are built with the same format
// instead of fixed addresses. Sizes come from ztGetSize for the same reason.
std::string ptr(const void *p)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

} // namespace

// The six classes: run-time types, fields through their flat functions,
// prints, compare, refused copies.
TEST(FltNodeData, Classes)
{
    loadertest::configure();
    EXPECT_EQ(ztdInitConverter_flt(), 0);
    ztType *mem = ztGetMemoryClassType();
    // fltLPointAnim is the one class here with fltFeature as its parent; the others sit directly
    // under ztMemory. That is why the animation below can be cast to fltFeature and has an FID and
    // an SMC, both 0.
    const struct {
        ztType *type;
        ztType *parent;
        const char *name;
    } types[] = {{fltGetAdaptersClassType(), mem, "fltAdapters"},
                 {fltGetFeatureClassType(), mem, "fltFeature"},
                 {fltGetLPAnimClassType(), fltGetFeatureClassType(), "fltLPointAnim"},
                 {fltGetFilterDofHndlClassType(), mem, "fltFilterDofHandle"},
                 {fltGetFilterSwhHndlClassType(), mem, "fltFilterSwhHandle"},
                 {fltGetKeyTableHndlClassType(), mem, "fltKeyTableHandle"}};
    for (const auto &t : types) {
        ASSERT_NE(t.type, nullptr) << t.name;
        EXPECT_EQ(ztGetTypeParent(t.type), t.parent) << t.name;
        EXPECT_STREQ(t.type->getName(), t.name);
    }

    fltFeature *f = fltNewFeature(12, 34);
    fltFtrSMC(f, 35);
    EXPECT_EQ(fltGetFtrFID(f), 12);
    EXPECT_EQ(fltGetFtrSMC(f), 35);
    const int fsize = (int)ztGetSize(f);
    EXPECT_EQ(printed(f, "> "), "> fltFeature: " + ptr(f) + " of " + std::to_string(fsize) +
                                    " bytes, FID(12), SMC(35)\n");
    const float axis[3] = {1, 2, 3};
    fltLPointAnim *a = fltNewLPointAnim(2, 1.5f, 0.5f, 0.25f, axis);
    float got[3];
    fltGetLPAnimAxis(a, got);
    EXPECT_EQ(got[2], 3.0f);
    EXPECT_EQ(fltGetLPAnimMode(a), 2);
    EXPECT_EQ(fltGetLPAnimPeriod(a), 1.5f);
    EXPECT_EQ(fltGetLPAnimTimeOn(a), 0.5f);
    EXPECT_EQ(fltGetLPAnimDelay(a), 0.25f);
    EXPECT_EQ(fltGetFtrFID((fltFeature *)a), 0);
    EXPECT_TRUE(ztIsOfType(a, fltGetFeatureClassType()));
    // The derived print writes the parent's fields first, on a line of their own under the derived
    // class name, then a second line with its own fields and no size.
    EXPECT_EQ(printed(a, NULL),
              "fltLPointAnim: " + ptr(a) + " of " + std::to_string(ztGetSize(a)) +
                  " bytes, FID(0), SMC(0)\nfltLPointAnim: " + ptr(a) +
                  ", PERIOD(1.500000), TIMEON(0.500000), DELAY(0.250000)\n");

    // These addresses point at no real object, and neither does the 8 added to the vertex list.
    // The sets only hold, compare and print them, and deleting the sets must not touch what they
    // point to.
    vkAdapter *in1 = (vkAdapter *)0x1000, *in2 = (vkAdapter *)0x2000;
    fltAdapters *x = fltNewAdapters(in1), *y = fltNewAdapters(in2), *z = fltNewAdapters(in1);
    fltGetAdaptVertices(x)->add((void *)8);
    EXPECT_EQ(fltGetNum(x), 1);
    EXPECT_EQ(fltGetAdaptInherited(y), in2);
    // The inherited pointer decides first: 0x1000 sorts before 0x2000. Sets that inherit the same
    // pointer, such as x and z, go on to their vertex lists.
    EXPECT_EQ(ztCompare(x, y), -1);
    EXPECT_EQ(ztCompare(y, x), 1);
    EXPECT_EQ(ztCompare(z, z), 0);
    EXPECT_NE(ztCompare(x, z), 0); // the vertex lists differ
    // Objects of different classes are ordered by address. Which one is lower depends on the
    // allocator, so the expected sign is worked out here.
    EXPECT_EQ(ztCompare(x, f), (uintptr_t)x < (uintptr_t)f ? -1 : 1);
    EXPECT_EQ(printed(x, ""), "fltAdapters: " + ptr(x) + " inherited(" + ptr(in1) +
                                  ") and 1 vertices\n");

    fltKeyTable *table = KeyTableInit(1, 4);
    fltKeyTableHandle *kh = fltNewKeyTableHndl(table);
    EXPECT_EQ(fltGetKtHndlKeyTable(kh), table);
    EXPECT_EQ(printed(kh, ""), "fltKeyTableHandle: " + ptr(kh) + " of " +
                                   std::to_string(ztGetSize(kh)) + " bytes, KEYTABLE(" +
                                   ptr(table) + ")\n");
    NotifyCapture cap(ZT_NFY_DEBUG);
    // Copying the key-table handle even onto itself is refused. Each refusal gives one warning, in
    // the order of this loop.
    for (void *obj : {(void *)x, (void *)kh})
        EXPECT_EQ(qvCopy(obj, obj == (void *)x ? (void *)z : (void *)kh), 0);
    EXPECT_EQ(cap.lines(ZT_NFY_WARN),
              (std::vector<std::string>{"2/4 fltAdapters::copy() - not permitted",
                                        "2/4 fltKeyTableHandle::copy() - not permitted"}));
    // Deleting the handle leaves its table usable.
    EXPECT_EQ(ztMemory::checkDelete(kh), 1);
    // A size of 0 means the string with its end: 3 bytes for "ab", which fit the table's 4 data
    // bytes and its single entry. The handle does not own the table, so the test closes it.
    EXPECT_NE(KeyTableAdd(table, 1, 0, "ab", 0), nullptr);
    fltKeyTableClose(table);
    for (void *obj : {(void *)f, (void *)a, (void *)x, (void *)y, (void *)z})
        ztMemory::checkDelete(obj);
}

// Filter handles own their filters (under the sanitizers, a filter left
// behind is a leak); node user data keeps loader objects of several types
// in one list, finds the first of each type and releases them with the
// node; a second start-up keeps the slots.
TEST(FltNodeData, NodeUserDataAndHandles)
{
    loadertest::configure();
    ztdInitConverter_flt();
    const int slot = ztdGetConverterMode_flt(ZTFLT_USER_DATA_SLOT);
    const int priv = ztdGetConverterMode_flt(ZTFLT_PRIVATE_USER_DATA_SLOT);
    EXPECT_EQ(slot, ztGetNamedUserDataSlot("libztflt"));
    EXPECT_EQ(priv, ztGetNamedUserDataSlot("libztflt_private"));
    // Slot 0 is refused by the converter mode, so a slot obtained by name has to be 1 or more.
    EXPECT_GE(slot, 1);
    {
        NotifyCapture cap(ZT_NFY_DEBUG);
        // A second start-up tries to set the slots again. A slot that is set refuses further
        // values, even the number it already holds, so the call still returns 0 but leaves the
        // refusal message checked below.
        EXPECT_EQ(ztdInitConverter_flt(), 0);
        EXPECT_EQ(ztdGetConverterMode_flt(ZTFLT_USER_DATA_SLOT), slot);
        EXPECT_EQ(ztdGetConverterMode_flt(ZTFLT_PRIVATE_USER_DATA_SLOT), priv);
        EXPECT_TRUE(cap.has("ztdConverterMode_flt: user data slot cannot be set to " +
                            std::to_string(slot)));
    }

    // The handle frees the filter and the pieces hanging from it, so each is allocated separately
    // from the library's memory. ztCalloc leaves the other pointers NULL, so nothing unset is
    // taken for a piece to release. The records are not filled in, since only their addresses and
    // their release matter here.
    fltFilterDof *dof = (fltFilterDof *)ztCalloc(1, sizeof(fltFilterDof), NULL);
    dof->dofRecord = (fltDOFCb *)ztMalloc(sizeof(fltDOFCb), NULL);
    dof->h.comment = (fltCommentCb *)ztCalloc(1, sizeof(fltCommentCb), NULL);
    dof->h.comment->text = ztStrdup("door", NULL);
    fltFilterSwh *swh = (fltFilterSwh *)ztCalloc(1, sizeof(fltFilterSwh), NULL);
    swh->switchRecord = (fltSwitchCb *)ztMalloc(FLT_SWITCH_CB_BYTES(1), NULL);
    fltFilterDofHandle *dh = fltNewFilterDofHndl(dof);
    fltFilterSwhHandle *sh = fltNewFilterSwhHndl(swh);
    EXPECT_EQ(fltGetFDofHndlFilter(dh), dof);
    EXPECT_EQ(fltGetFSwhHndlFilter(sh), swh);
    EXPECT_EQ(printed(dh, ""), "fltFilterDofHandle: " + ptr(dh) + " of " +
                                   std::to_string(ztGetSize(dh)) + " bytes, FILTER(" + ptr(dof) +
                                   ")\n");

    ztGroup *g = ztNewGroup();
    ztNodeName((ztNode *)g, "g");
    NotifyCapture cap(ZT_NFY_DEBUG);
    EXPECT_EQ(fltGetNodeUserData((ztNode *)g, fltGetFeatureClassType()), nullptr);
    EXPECT_TRUE(cap.has("  fltGetNodeUserData(g) has no user data"));
    fltFeature *f1 = fltNewFeature(1, 0), *f2 = fltNewFeature(2, 0);
    // The first object added creates the list, and later ones join it. With the order dh, f1, sh,
    // f2, a search for the feature class stops at f1 and does not reach f2.
    fltNodeUserData((ztNode *)g, dh);
    EXPECT_TRUE(cap.has("  fltNodeUserData(g) new user data autolist[fltFilterDofHandle]"));
    fltNodeUserData((ztNode *)g, f1);
    fltNodeUserData((ztNode *)g, sh);
    fltNodeUserData((ztNode *)g, f2);
    EXPECT_EQ(fltGetNodeUserData((ztNode *)g, fltGetFeatureClassType()), f1);
    EXPECT_EQ(fltGetNodeUserData((ztNode *)g, fltGetFilterSwhHndlClassType()), sh);
    EXPECT_EQ(fltGetNodeUserData((ztNode *)g, fltGetFilterDofHndlClassType()), dh);
    EXPECT_EQ(fltGetNodeUserData((ztNode *)g, fltGetKeyTableHndlClassType()), nullptr);
    // The list holds one reference to each object it keeps, and the test holds none of its own to
    // f1.
    EXPECT_EQ(ztGetRef(f1), 1);
    // The list goes with the node's user data, and its objects with it
    // (f2, referenced here, stays; the handles delete their filters).
    ztRef(f2);
    // The pointer is fetched before the slot is cleared, as the node no longer leads to the list
    // afterwards.
    void *list = ztGetUserDataSlot((ztObject *)g, priv);
    EXPECT_TRUE(ztIsOfType(list, ztuGetAutoListClassType()));
    // Clearing the slot drops the node's reference but does not delete the list. With no reference
    // left, checkDelete can free it and return 1.
    ztUserDataSlot((ztObject *)g, priv, NULL);
    EXPECT_EQ(ztMemory::checkDelete(list), 1);
    // The count was 2, one from the list and one from the test; the list's went with it.
    EXPECT_EQ(ztGetRef(f2), 1);
    EXPECT_EQ(fltGetFtrFID(f2), 2);
    // ztUnref only lowers the count to 0 and deletes nothing, so checkDelete has to follow.
    ztUnref(f2);
    ztMemory::checkDelete(f2);
    ztDelete(g);
}

// The converter modes: defaults, refused values and unknown modes.
TEST(FltNodeData, ConverterModes)
{
    const struct {
        int mode;
        int value;
    } defaults[] = {{ZTFLT_FLATTEN, 1},       {ZTFLT_MONOCHROME, 0},       {ZTFLT_LAYER_MODE, 4},
                    {ZTFLT_USE_ATTRIBUTES, 4593}, {ZTFLT_OLD_STYLE_XREFS, 1}, {ZTFLT_FORCE_XREF_FLAGS, 1},
                    {ZTFLT_TRANSPARENCY, 2},  {ZTFLT_CAT_ALGORITHM, 2},    {ZTFLT_USER_DATA_SLOT, -1},
                    {ZTFLT_PRIVATE_USER_DATA_SLOT, -1}};
    // Both slots read -1 only until start-up has run, because ztdInitConverter_flt gives them
    // numbers.
    for (const auto &d : defaults)
        EXPECT_EQ(ztdGetConverterMode_flt(d.mode), d.value) << d.mode;
    NotifyCapture cap(ZT_NFY_DEBUG);
    // These two modes accept a value without a message but do not keep it: they still read 0.
    ztdConverterMode_flt(ZTFLT_USE_UNITS, 7);
    ztdConverterMode_flt(ZTFLT_GSTATE_TABLES, -1);
    EXPECT_EQ(ztdGetConverterMode_flt(ZTFLT_USE_UNITS), 0);
    EXPECT_EQ(ztdGetConverterMode_flt(ZTFLT_GSTATE_TABLES), 0);
    EXPECT_TRUE(cap.messages().empty());
    ztdConverterMode_flt(21, 5);
    // 0 is refused and leaves the slot unset, 3 is accepted, and 4 is refused because the slot can
    // be set only once.
    ztdConverterMode_flt(ZTFLT_USER_DATA_SLOT, 0);
    ztdConverterMode_flt(ZTFLT_USER_DATA_SLOT, 3);
    ztdConverterMode_flt(ZTFLT_USER_DATA_SLOT, 4);
    EXPECT_EQ(ztdGetConverterMode_flt(31), -1);
    EXPECT_EQ(ztdGetConverterMode_flt(ZTFLT_USER_DATA_SLOT), 3);
    // Mode 21 can be read but not set: the attempt to store 5 was reported as an unknown mode, and
    // the value is still 2. Mode 31 is unknown to the read as well and gives -1.
    EXPECT_EQ(ztdGetConverterMode_flt(21), 2);
    // Exactly four notices, in the order of the calls: accepting slot 3 and reading mode 21 add
    // none.
    EXPECT_EQ(cap.lines(ZT_NFY_NOTICE),
              (std::vector<std::string>{"3/1 ztdConverterMode_flt: unknown mode 21",
                                        "3/4 ztdConverterMode_flt: user data slot cannot be set to 0",
                                        "3/4 ztdConverterMode_flt: user data slot cannot be set to 4",
                                        "3/1 ztdGetConverterMode_flt: unknown mode 31"}));
}
