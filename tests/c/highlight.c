/* Highlights and sprites through the flat interface, from C: values,
 * the apply (no OpenGL is needed to make a highlight current), the
 * sprite's begin and end recorded into a display list, and every
 * function with a NULL object. */
#include <qv.h>

/* Runs one straight sequence of checks, each failure returning its own nonzero exit code and a
   full pass returning 0. The highlight and the geostate made at the start live through the whole
   run: the geostate's reference count is compared after each change of binding, and the highlight
   is still the current one when it is deleted near the end. The state is created before anything
   is applied and is deleted last. */
int main(void)
{
    ztState *state;
    ztHighlight *hl;
    ztGeoState *gs;
    ztSprite *sprite;
    ztDispList *dl;
    unsigned int pattern[32], back[32];
    float r = 0, g = 0, b = 0, x = 0, y = 0, z = 0;
    int i;

    qvInit();
    ztInitState(NULL);
    state = ztNewState(NULL);

    hl = ztNewHlight(NULL);
    gs = ztNewGState(NULL);
    /* The program takes its own reference so that the geostate outlives the highlight's hold on
       it. The count is 1 here, 2 once the highlight points at it, and 1 again when an index takes
       its place. */
    ztRef(gs);
    if (hl == NULL || ztGetHlightClassType() == NULL || ztGetHlightMode(hl) != ZTHL_FILL)
        return 1;
    ztHlightMode(hl, ZTHL_OUTLINE | ZTHL_OUTLINE_STIPPLE);
    ztHlightColor(hl, ZTHL_BG, 0.25f, 0.5f, 0.75f);
    ztGetHlightColor(hl, ZTHL_BG, &r, &g, &b);
    ztHlightAlpha(hl, 0.5f);
    ztHlightLineWidth(hl, 3.0f);
    ztHlightPntSize(hl, 4.0f);
    ztHlightNormalLength(hl, 1.0f, 0.5f);
    ztGetHlightNormalLength(hl, &x, &y);
    ztHlightLinePat(hl, ZTHL_FG, 0x5555);
    if (ztGetHlightMode(hl) != (ZTHL_OUTLINE | ZTHL_OUTLINE_STIPPLE) || r != 0.25f ||
        b != 0.75f || ztGetHlightAlpha(hl) != 0.5f || ztGetHlightLineWidth(hl) != 3.0f ||
        ztGetHlightPntSize(hl) != 4.0f || x != 1.0f || y != 0.5f ||
        ztGetHlightLinePat(hl, ZTHL_FG) != 0x5555)
        return 2;
    /* Word i carries i in its top byte, from 0 up to 0x1f000000, so all 32 words differ and a
       swapped or dropped word shows in the comparison. */
    for (i = 0; i < 32; i++)
        pattern[i] = 0x01000000u * (unsigned int)i;
    ztHlightFillPat(hl, ZTHL_FG, pattern);
    ztGetHlightFillPat(hl, ZTHL_FG, back);
    for (i = 0; i < 32; i++)
        if (back[i] != pattern[i])
            return 3;
    ztHlightGState(hl, gs);
    if (ztGetHlightGState(hl) != gs || ztGetHlightGStateIndex(hl) != -1 || ztGetRef(gs) != 2)
        return 4;
    /* Pointer and index exclude each other: while the pointer was set the index read -1, and
       setting the index clears the pointer and gives back its reference. */
    ztHlightGStateIndex(hl, 2);
    if (ztGetHlightGStateIndex(hl) != 2 || ztGetHlightGState(hl) != NULL || ztGetRef(gs) != 1)
        return 5;
    ztHlightTex(hl, NULL);
    ztHlightTEnv(hl, NULL);
    ztHlightTGen(hl, NULL);
    if (ztGetHlightTex(hl) != NULL || ztGetHlightTEnv(hl) != NULL || ztGetHlightTGen(hl) != NULL)
        return 6;
    ztApplyHlight(hl);
    if (ztGetCurHlight() != hl)
        return 7;

    sprite = ztNewSprite(NULL);
    if (sprite == NULL || ztGetSpriteClassType() == NULL ||
        ztGetSpriteMode(sprite, ZTSPRITE_CPU_LIMIT) != 10)
        return 8;
    ztSpriteMode(sprite, ZTSPRITE_ROTATION, ZTSPRITE_FACE_VIEWER_UP);
    ztSpriteAxis(sprite, 0.0f, 1.0f, 0.0f);
    ztGetSpriteAxis(sprite, &x, &y, &z);
    if (ztGetSpriteMode(sprite, ZTSPRITE_ROTATION) != ZTSPRITE_FACE_VIEWER_UP || y != 1.0f)
        return 9;
    dl = ztNewDList(ZTDL_FLAT, 64, NULL);
    ztOpenDList(dl);
    ztBeginSprite(sprite);
    ztPositionSprite(1.0f, 2.0f, 3.0f);
    ztEndSprite();
    ztCloseDList();
    /* The three sprite calls were only stored while the list was open, so no sprite has become
       current yet. */
    if (ztGetCurSprite() != NULL)
        return 10;
    /* Replayed: the position reaches the sprite, which ends current no
     * more. */
    ztDrawDList(dl);
    /* The 2 is the y of the recorded position (1, 2, 3), so this can pass only after the replay
       has run. */
    if (ztGetCurSprite() != NULL || _ztSpritePos[1] != 2.0f)
        return 13;

    /* NULL objects: a warning and the neutral answer. */
    ztHlightMode(NULL, 1);
    ztHlightGState(NULL, gs);
    ztHlightGStateIndex(NULL, 1);
    ztHlightColor(NULL, 1, 0, 0, 0);
    ztGetHlightColor(NULL, 1, &r, &g, &b);
    ztHlightAlpha(NULL, 1);
    ztHlightNormalLength(NULL, 1, 1);
    ztGetHlightNormalLength(NULL, &x, &y);
    ztHlightLineWidth(NULL, 1);
    ztHlightPntSize(NULL, 1);
    ztHlightLinePat(NULL, 1, 1);
    ztHlightFillPat(NULL, 1, pattern);
    ztGetHlightFillPat(NULL, 1, pattern);
    ztHlightTex(NULL, NULL);
    ztHlightTEnv(NULL, NULL);
    ztHlightTGen(NULL, NULL);
    ztApplyHlight(NULL);
    ztSpriteMode(NULL, 0, 0);
    ztSpriteAxis(NULL, 0, 0, 1);
    ztGetSpriteAxis(NULL, &x, &y, &z);
    ztBeginSprite(NULL);
    /* The last test also shows that beginning a NULL sprite made nothing current. */
    if (ztGetHlightMode(NULL) != 0 || ztGetHlightGState(NULL) != NULL ||
        ztGetHlightGStateIndex(NULL) != -1 || ztGetHlightAlpha(NULL) != -1.0f ||
        ztGetHlightLineWidth(NULL) != -1.0f || ztGetHlightPntSize(NULL) != -1.0f ||
        ztGetHlightLinePat(NULL, 1) != 0 || ztGetHlightTex(NULL) != NULL ||
        ztGetHlightTEnv(NULL) != NULL || ztGetHlightTGen(NULL) != NULL ||
        ztGetSpriteMode(NULL, 0) != -1 || ztGetCurSprite() != NULL)
        return 11;

    qvDelete(dl);
    qvDelete(sprite);
    qvDelete(hl);
    /* Deleting the current highlight has to clear it as current too, or a dangling pointer would
       stay behind. */
    if (ztGetCurHlight() != NULL)
        return 12;
    qvUnrefDelete(gs);
    qvDelete(state);
    return 0;
}
