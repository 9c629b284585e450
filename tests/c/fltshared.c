/* The OpenFlight loader's shared state palette from C: palettes made,
 * made current and freed, render-map masks, shared objects and their
 * search, and the debug dumps. */
#include <qv.h>
#include <zt.h>
#include <ztflt.h>

/* Takes two shared palettes through their life: creation, render-map masks, being made current, a
   shared material found again in a list, and freeing. The post callback only counts its calls
   here, and the run succeeds only if the count is still zero at the end, as no step is expected to
   trigger it. */
static int made = 0;

static void post(void *object, fltSharedKey *key, unsigned int mask, void *data)
{
    (void)object;
    (void)key;
    (void)mask;
    (void)data;
    made++;
}

int main(void)
{
    fltSharedPalette *p, *q;
    fltSharedObj *s;
    fltSharedKey key;
    ztMaterial *m;
    ztGeoState *gs;
    ztList *list;

    ztInit();
    ztConfig();
    ztdInitConverter_flt();
    p = fltNewSharedPalette(2, post, ztGetSharedArena());
    q = fltNewSharedPalette(0, NULL, NULL);
    /* Asking for no render maps still gives one. */
    if (p == NULL || q == NULL || fltGetNumRenderMaps(p) != 2 || fltGetNumRenderMaps(q) != 1)
        return 1;
    /* Index 2 is just past the two maps and answers a zero mask. */
    if (fltGetRenderMapAttr(p, 0) != 0x11F1u || fltGetRenderMapAttr(p, 1) != 0x12F1u ||
        fltGetRenderMapAttr(p, 2) != 0u)
        return 2;
    fltRenderMapAttr(p, 1, FLT_RMAP_IRMATERIAL);
    if (fltGetRenderMapAttr(p, 1) != FLT_RMAP_IRMATERIAL)
        return 3;
    fltApplySharedPalette(p);
    if (fltGetCurSharedPalette() != p || fltGetPaletteGStateIndex(NULL, NULL) != -1)
        return 4;

    m = ztNewMtl(ztGetSharedArena());
    key.kind = FLT_KEY_MATERIAL;
    key.value = 3;
    s = fltNewSharedObj(m, &key, NULL);
    /* The new shared object holds the one reference to the material. */
    if (s == NULL || s->object != m || s->kind != FLT_KEY_MATERIAL || s->value != 3 ||
        ztGetRef(m) != 1)
        return 5;
    list = fltGetSharedList(p, FLT_KEY_MATERIAL);
    /* Kind 0 has a list too, while 99 is out of range and gives NULL. */
    if (list == NULL || fltGetSharedList(p, 0) == NULL || fltGetSharedList(p, 99) != NULL)
        return 6;
    ztAdd(list, s);
    if (fltFindSharedMtl(list, m) != s || fltFindSharedMtl(list, NULL) != NULL)
        return 7;

    gs = ztNewGState(ztGetSharedArena());
    ztGStateAttr(gs, ZTSTATE_FRONTMTL, m);
    vkDumpGState(gs);
    vkDumpGStateList(fltGetRenderMapGStates(p, 0));
    if (fltGetRenderMapGStates(p, 2) != NULL)
        return 8;
    qvDelete(gs);

    fltFreeSharedPalette(p);
    /* Freeing the current palette must also clear the current pointer. */
    if (fltGetCurSharedPalette() != NULL)
        return 9;
    fltApplySharedPalette(q);
    fltFreeSharedPalette(q);
    /* A shared object may be made from nothing but NULLs, and freeing NULL is accepted. */
    s = fltNewSharedObj(NULL, NULL, NULL);
    fltFreeSharedObj(s);
    fltFreeSharedObj(NULL);
    return made == 0 ? 0 : 10;
}
