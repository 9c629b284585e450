/* Fonts and strings through the flat interface, from C: a font of one
 * glyph, a string laid out, bounded, flattened and intersected, and the
 * NULL checks. */
#include <qv.h>

#include <string.h>

int main(void)
{
    /* Glyph: one triangle in the x-z plane. */
    static float coords[] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    ztVec3 advance = {{1.5f, 0, 0}};
    ztMatrix m;
    const ztVec3 *pos;
    const ztBox *box;
    float r, g, b, a;
    ztSegSet segs;
    ztHit **hits[32];
    ztFont *font;
    ztString *str;
    ztGeoSet *glyph;
    int charIndex = -1;
    ztString *hitString = NULL;

    qvInit();
    if (ztGetFontClassType() == NULL || ztGetStringClassType() == NULL)
        return 1;
    glyph = ztNewGSet(NULL);
    ztGSetPrimType(glyph, ZTGS_TRIS);
    ztGSetNumPrims(glyph, 1);
    ztGSetAttr(glyph, ZTGS_COORD3, ZTGS_PER_VERTEX, coords, NULL);

    font = ztNewFont(NULL);
    ztFontCharGSet(font, 'T', glyph);
    ztFontCharSpacing(font, 'T', &advance);
    ztFontMode(font, ZTFONT_RETURN_CHAR, '\n');
    if (ztGetFontCharGSet(font, 'T') != glyph || ztGetFontCharSpacing(font, 'T')->vec[0] != 1.5f ||
        ztGetFontMode(font, ZTFONT_NUM_CHARS) != 128 || ztGetFontVal(font, 0) != 1.0f ||
        strcmp((const char *)ztGetFontAttr(font, ZTFONT_NAME), "font_0") != 0)
        return 2;
    ztFontVal(font, 0, 2.0f);
    ztFontAttr(font, ZTFONT_NAME, "mono");

    str = ztNewString(NULL);
    ztStringFont(str, font);
    ztStringMode(str, ZTSTR_JUSTIFY, ZTSTR_RIGHT);
    ztStringString(str, "TT\nT");
    ztStringColor(str, 1, 0, 0, 1);
    ztStringSpacingScale(str, 1, 0, 0);
    ztGetStringColor(str, &r, &g, &b, &a);
    ztGetStringSpacingScale(str, &r, &g, &b);
    if (ztGetStringFont(str) != font || ztGetStringStringLength(str) != 4 ||
        ztGetStringMode(str, ZTSTR_JUSTIFY) != ZTSTR_RIGHT || ztGetStringCharGSet(str, 2) != glyph ||
        ztGetStringCharGSet(str, 3) != NULL || r != 1 || g != 0)
        return 3;
    /* Right-justified: the first line ends at 0, the second under it. */
    pos = ztGetStringCharPos(str, 0);
    if (pos == NULL || pos->vec[0] != -2.5f || ztGetStringCharPos(str, 2)->vec[2] != -1.0f)
        return 4;
    box = ztGetStringBBox(str);
    if (box->min.vec[0] != -2.5f || box->max.vec[0] != 0 || box->max.vec[2] != 1)
        return 5;

    ztMakeTransMat(&m, 10, 0, 0);
    ztStringMat(str, &m);
    ztGetStringMat(str, &m);
    if (ztGetStringBBox(str)->min.vec[0] != 7.5f)
        return 6;
    ztFlattenString(str);
    if (ztGetStringCharGSet(str, 0) == glyph)
        return 7;

    memset(&segs, 0, sizeof segs);
    segs.segMode = ZTSS_TRIS;
    segs.segIsectMask = 0xffffffffu;
    segs.activeSegs = 0x1;
    segs.segments[0].pos.vec[0] = 7.75f; /* the first character, moved by the matrix */
    segs.segments[0].pos.vec[1] = -1;
    segs.segments[0].pos.vec[2] = 0.25f;
    segs.segments[0].dir.vec[1] = 1;
    segs.segments[0].length = 2;
    ztStringIsectMask(str, 0x1, 0x10, 1);
    if (ztGetStringIsectMask(str) != 0x1 || ztStringIsectSegs(str, &segs, hits) != 1 ||
        ztQueryHit(hits[0][0], ZTQHIT_CHARINDEX, &charIndex) != 4 || charIndex != 0 ||
        ztQueryHit(hits[0][0], ZTQHIT_STRING, &hitString) != (int)sizeof hitString ||
        hitString != str)
        return 8;

    /* NULL objects: a warning and the neutral answer. */
    if (ztGetStringStringLength(NULL) != 0 || ztGetStringMode(NULL, ZTSTR_JUSTIFY) != -1 ||
        ztGetStringFont(NULL) != NULL || ztStringIsectSegs(NULL, &segs, hits) != -1 ||
        ztGetFontMode(NULL, 1) != -1 || ztGetFontVal(NULL, 0) != -1.0f ||
        ztGetFontCharGSet(NULL, 0) != NULL)
        return 9;
    ztDrawString(NULL);
    ztFlattenString(NULL);

    /* The string holds the only reference on the font, the font the only
     * one on the glyph: deleting the string deletes all three. */
    qvDelete(str);
    return 0;
}
