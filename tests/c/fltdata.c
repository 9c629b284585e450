/* The OpenFlight loader's flat interface from C: the converter's start-up
 * and its user-data slots, the per-node classes and node user data, a key
 * table kept by a handle, and the attribute and override sets. */
#include <qv.h>
#include <zt.h>
#include <ztflt.h>


int main(void)
{
    fltFeature *f;
    fltLPointAnim *a;
    fltAdapters *ad;
    fltKeyTableHandle *kh;
    ztGroup *g;
    void *attr;
    VkFile **set;
    const float axis[3] = {0.0f, 0.0f, 1.0f};
    float got[3];
    int slot;

    ztInit();
    ztConfig();
    if (ztdInitConverter_flt() != 0)
        return 1;
    slot = ztdGetConverterMode_flt(ZTFLT_USER_DATA_SLOT);
    if (slot < 1 || slot != ztGetNamedUserDataSlot("libztflt") ||
        ztdGetConverterMode_flt(ZTFLT_PRIVATE_USER_DATA_SLOT) !=
            ztGetNamedUserDataSlot("libztflt_private"))
        return 2;

    f = fltNewFeature(7, 8);
    fltFtrFID(f, 9);
    a = fltNewLPointAnim(1, 2.0f, 0.5f, 0.0f, axis);
    fltGetLPAnimAxis(a, got);
    if (fltGetFtrFID(f) != 9 || fltGetFtrSMC(f) != 8 || got[2] != 1.0f ||
        fltGetLPAnimPeriod(a) != 2.0f || !ztIsOfType(a, fltGetFeatureClassType()))
        return 3;
    ad = fltNewAdapters(NULL);
    if (fltGetNum(ad) != 0 || fltGetAdaptInherited(ad) != NULL || fltGetAdaptVertices(ad) == NULL)
        return 4;

    g = ztNewGroup();
    fltNodeUserData((ztNode *)g, f);
    fltNodeUserData((ztNode *)g, ad);
    if (fltGetNodeUserData((ztNode *)g, fltGetAdaptersClassType()) != ad ||
        fltGetNodeUserData((ztNode *)g, fltGetFeatureClassType()) != f ||
        fltGetNodeUserData((ztNode *)g, fltGetKeyTableHndlClassType()) != NULL)
        return 5;

    /* A handle does not own its table: the table outlives it. */
    kh = fltNewKeyTableHndl(NULL);
    if (fltGetKtHndlKeyTable(kh) != NULL || ztGetType(kh) != fltGetKeyTableHndlClassType())
        return 6;
    qvDelete(kh);
    fltKeyTableClose(NULL);
    if (fltGetKeyTableRoot(NULL) != NULL || fltKeyTableFind(NULL, 1, 0) != NULL)
        return 7;

    attr = vkNewGCAttr(0);
    vkSetGCAttrValue(attr, 4, 1);
    if (vkGetGCAttrValue(attr, 4) != 1 || vkGetGCAttrValue(attr, 3) != 0 ||
        vkGetGCAttrValue(attr, 9) != 0)
        return 8;
    vkFreeGCAttr(attr);
    set = vkNewOverrideFiles();
    if (vkGetOverrideFile(set, 3) != NULL || vkEqualOverrideFiles(set, set) != 1)
        return 9;
    vkFreeVkOverrideFiles(set);

    qvDelete(a);
    ztDelete(g);
    return 0;
}
