// Highlights: their values and patterns, the apply that makes one the
// global state's highlight, and the choice of the highlight a set is
// drawn with. The drawing of the styles is in hldraw.cpp.
#include <ztHighlight.h>
#include <ztDispList.h>
#include <ztGeoState.h>
#include <ztNotify.h>
#include <ztState.h>

#include "geoset/gsprivate.h"
#include "runtime/classes.h"
#include "state/attrclass.h"
#include "state/highlight.h"

#include <string.h>

// Holds the values a highlight is drawn with and decides which highlight is in force. setMode
// turns the mode bits into stipple styles and colour roles; the roles are pointers into the
// object's own colour arrays, so they are set again after each mode change and each copy. apply
// either records the highlight in an open display list or goes on to qv_apply, which stores its
// pointer in the current geometry state. qv_resolveHlight later weighs that global highlight
// against the one a geometry set carries.
ztType *ztHighlight::classType = NULL;

void ztHighlight::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_HIGHLIGHT);
}

QV_CLASS_INIT(QV_CLASS_HIGHLIGHT, ztHighlight::init)

namespace {

const qvAttrClass<ztHighlight> highlightClass(ZTSTATE_HIGHLIGHT);

// The default fill patterns: the foreground's rows 2, 6, ..., 30 and the
// background's rows 3, 7, ..., 31 set, every other row clear.
void defaultFillPattern(unsigned char *pat, int firstRow, unsigned char a, unsigned char b)
{
    // The 128 bytes are 32 rows of 4 bytes. With firstRow 2 the loop fills bytes 8 to 11, then 24
    // to 27, and ends with row 30 at bytes 120 to 123.
    memset(pat, 0, 128);
    for (int row = firstRow; row < 32; row += 4) {
        pat[4 * row] = a;
        pat[4 * row + 1] = b;
        pat[4 * row + 2] = a;
        pat[4 * row + 3] = b;
    }
}

} // namespace

/* ---------------- construction ---------------- */

ztHighlight::ztHighlight()
{
    if (classType == NULL && ztObject::getClassType() != NULL)
        init();
    // The type is set after the test above, so a first construction that has just run init gets
    // the new type and not NULL.
    setType(classType);
    gstateIsIndex = 0;
    listNormalsPerVertex = 0;
    fgColor[0] = fgColor[1] = fgColor[2] = fgColor[3] = 1.0f;
    bgColor[0] = bgColor[1] = bgColor[2] = 0.0f;
    bgColor[3] = 1.0f;
    // The highlight owns this set: it is allocated from the highlight's arena, held by a reference
    // here and let go in the destructor.
    gset = new (getArena()) ztGeoSet();
    ztMemory::ref(gset);
    if (gset)
        gset->setLineWidth(2.0f);
    mtl = NULL;
    tex = userTex = NULL;
    tenv = userTEnv = NULL;
    tgen = userTGen = NULL;
    gstate.ptr = NULL;
    alpha = 1.0f;
    normalLength = 0.0f;
    normalBoundsScale = 0.1f;
    pointSize = 3.0f;
    lineWidth = 2.0f;
    fgLinePat = 0x0FF0;
    bgLinePat = 0x1081;
    defaultFillPattern(fgFillPat, 2, 0xE0, 0x07);
    defaultFillPattern(bgFillPat, 3, 0x18, 0x18);
    mode = 0;
    // Run last to derive both stipple styles and the four colour roles, which have no values
    // before it. With only the ZTHL_FILL bit set, the fill style is 0 and the outline style 1.
    setMode(ZTHL_FILL);
}

ztHighlight::~ztHighlight()
{
    // qv_apply leaves a plain pointer to this object in the geometry state and takes no reference,
    // so the states are told before anything is released.
    _ztStateForgetAttr(this);
    qv::hlRelease(tex, userTex);
    qv::hlRelease(tenv, userTEnv);
    qv::hlRelease(tgen, userTGen);
    qv_releaseGState();
    ztMemory::unrefDelete(mtl);
    mtl = NULL;
    ztMemory::unrefDelete(gset);
    gset = NULL;
}

/* ---------------- mode ---------------- */

void ztHighlight::setMode(unsigned int m)
{
    // A zero mode is refused and the earlier mode, styles and roles stay as they were.
    if (m == 0) {
        ztNotify(ZT_NFY_DEBUG, ZT_NFY_USAGE, "ztHighLight::setMode() - mode 0x%x is not supported",
                 m);
        return;
    }
    mode = m & ZTHL_MODE_MASK;
    // The order of the tests sets the precedence: texture or second stipple gives 2 even when the
    // first stipple bit is set too. Style 1 also covers a mode without ZTHL_FILL, and 0 is left
    // for a plain fill.
    if (mode & (ZTHL_FILL_TEXTURE | ZTHL_FILL_STIPPLE2))
        fillStippleStyle = 2;
    else if ((mode & ZTHL_FILL_STIPPLE) || !(mode & ZTHL_FILL))
        fillStippleStyle = 1;
    else
        fillStippleStyle = 0;
    outlineStippleStyle = (mode & ZTHL_OUTLINE_STIPPLE2) ? 2 : 1;
    qv_setRoles();
}

// The colours each style draws in: foreground first, background second,
// exchanged by the swap bits.
void ztHighlight::qv_setRoles()
{
    // The roles point at fgColor and bgColor and hold no copies, so a later setColor or setAlpha
    // shows through them without another call here.
    const bool swapOutline = mode & ZTHL_OUTLINE_SWAPCOLORS;
    const bool swapFill = mode & ZTHL_FILL_SWAPCOLORS;
    outlineColor = swapOutline ? bgColor : fgColor;
    outlineColor2 = swapOutline ? fgColor : bgColor;
    fillColor = swapFill ? bgColor : fgColor;
    fillColor2 = swapFill ? fgColor : bgColor;
}

/* ---------------- geometry state ---------------- */

void ztHighlight::qv_releaseGState()
{
    // Only a pointer carries a reference; an index has nothing to drop. The flag is left alone, so
    // the caller sets it to match what it stores next.
    if (!gstateIsIndex)
        ztMemory::unrefDelete(gstate.ptr);
    gstate.ptr = NULL;
}

void ztHighlight::setGState(ztGeoState *gs)
{
    // The new state is held before the old one goes: it may be the same.
    ztMemory::ref(gs);
    qv_releaseGState();
    // Cleared after the release, which reads the old flag to tell whether there is a reference to
    // drop.
    gstateIsIndex = 0;
    gstate.ptr = gs;
}

void ztHighlight::setGStateIndex(int i)
{
    qv_releaseGState();
    // A negative index means no geometry state: the flag goes to 0 and the pointer is already
    // NULL, so getGStateIndex returns -1 and getGState returns NULL.
    if (i < 0) {
        gstateIsIndex = 0;
        return;
    }
    gstateIsIndex = 1;
    gstate.index = i;
}

int ztHighlight::getGStateIndex() const { return gstateIsIndex ? (int)gstate.index : -1; }

ztGeoState *ztHighlight::getGState() const
{
    // An index is looked up at each call and the result is not kept.
    return gstateIsIndex ? qv::gsIndexedGState(gstate.index) : gstate.ptr;
}

/* ---------------- colours, sizes, patterns ---------------- */

void ztHighlight::setColor(unsigned int which, float r, float g, float b)
{
    // Another selector is ignored without a message. The fourth component is not touched here; it
    // belongs to setAlpha.
    float *c = which == ZTHL_FG ? fgColor : (which == ZTHL_BG ? bgColor : NULL);
    if (c == NULL)
        return;
    c[0] = r;
    c[1] = g;
    c[2] = b;
}

void ztHighlight::getColor(unsigned int which, float *r, float *g, float *b) const
{
    const float *c = which == ZTHL_FG ? fgColor : (which == ZTHL_BG ? bgColor : NULL);
    if (c == NULL)
        return;
    if (r)
        *r = c[0];
    if (g)
        *g = c[1];
    if (b)
        *b = c[2];
}

void ztHighlight::setAlpha(float a)
{
    alpha = a;
    // Both colours share one alpha, written into their fourth components so that the role pointers
    // deliver it with the colour.
    fgColor[3] = bgColor[3] = a;
}

void ztHighlight::setLinePat(int which, unsigned short pattern)
{
    if (which == ZTHL_FG)
        fgLinePat = pattern;
    else if (which == ZTHL_BG)
        bgLinePat = pattern;
}

unsigned short ztHighlight::getLinePat(int which) const
{
    if (which == ZTHL_FG)
        return fgLinePat;
    if (which == ZTHL_BG)
        return bgLinePat;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztGetLinePat - bad select token %d", which);
    // The 0 returned for a bad selector can also be a stored pattern, so only the warning tells
    // the two apart.
    return 0;
}

void ztHighlight::setFillPat(int which, const unsigned int *pattern)
{
    unsigned char *p = which == ZTHL_FG ? fgFillPat : (which == ZTHL_BG ? bgFillPat : NULL);
    // The caller's array must hold 128 bytes, one 32-bit word per row. The bytes are taken as they
    // lie in memory, with no swapping.
    if (p && pattern)
        memcpy(p, pattern, 128);
}

void ztHighlight::getFillPat(int which, unsigned int *pattern) const
{
    const unsigned char *p =
        which == ZTHL_FG ? fgFillPat : (which == ZTHL_BG ? bgFillPat : NULL);
    if (p && pattern)
        memcpy(pattern, p, 128);
}

void ztHighlight::setNormalLength(float length, float boundsScale)
{
    normalLength = length;
    normalBoundsScale = boundsScale;
}

void ztHighlight::getNormalLength(float *length, float *boundsScale) const
{
    if (length)
        *length = normalLength;
    if (boundsScale)
        *boundsScale = normalBoundsScale;
}

/* ---------------- textures ---------------- */

void ztHighlight::setTex(ztTexture *t) { qv::hlSetUser(tex, userTex, t); }
void ztHighlight::setTEnv(ztTexEnv *e) { qv::hlSetUser(tenv, userTEnv, e); }
void ztHighlight::setTGen(ztTexGen *g) { qv::hlSetUser(tgen, userTGen, g); }

/* ---------------- apply ---------------- */

void ztHighlight::apply()
{
    // While a list is open the current geometry state is left unchanged.
    if (qvListOpen())
        qvRecordAttr(qvTokenBit(ZTSTATE_HIGHLIGHT), this);
    else
        qv_apply();
}

void ztHighlight::qv_apply()
{
    qvCountCall(QV_STAT_HIGHLIGHTS);
    ztGeoState *g = ztCurGState;
    // The call is already counted here, so the statistics include applies that end without effect.
    if (g == NULL || !qvBegin(ZTSTATE_HIGHLIGHT))
        return;
    if (g->highlight != this) {
        g->highlight = this;
        qvCountChange(QV_STAT_HIGHLIGHTS);
    }
}

ztHighlight *ztHighlight::qv_resolveHlight(const ztGeoSet *gs)
{
    const ztGeoState *g = ztCurGState;
    ztHighlight *global = g && qv::gsIsHighlight(g->highlight) ? g->highlight : NULL;
    ztHighlight *h = global;
    // The set's own highlight wins unless the global state overrides highlights. Under an override
    // the global one is returned even if it is NULL, so a set with its own highlight is then drawn
    // with none.
    if (!(g && (g->overrideMask & ZTSTATE_HIGHLIGHT)) && gs && qv::gsIsHighlight(gs->hlight))
        h = gs->hlight;
    // Only a set that departs from the global highlight counts as a change here; the global one
    // was counted when qv_apply stored it.
    if (h != global)
        qvCountChange(QV_STAT_HIGHLIGHTS);
    return h;
}

/* ---------------- compare, copy, print ---------------- */

int ztHighlight::compare(const ztMemory *other) const
{
    int r = parentCompare(other);
    if (r != 0)
        return r;
    const ztType *a = getType(), *b = other->getType();
    if (a != b)
        return a < b ? -1 : 1;
    if (this == other)
        return 0;
    // Identity decides, not content: two highlights with the same values still compare as
    // different, ordered by address. That order holds only within one run.
    return this < other ? -1 : 1;
}

int ztHighlight::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    // A result of 2 from parentCopy means the fields are still to be copied; any other result is
    // final and is handed back.
    if (r != 2)
        return r;
    const ztHighlight *s = static_cast<const ztHighlight *>(src);
    // The contents are copied between the two sets, so each highlight keeps a set of its own.
    if (gset && s->gset)
        gset->copy(s->gset);
    listNormalsPerVertex = s->listNormalsPerVertex;
    mode = s->mode;
    fillStippleStyle = s->fillStippleStyle;
    outlineStippleStyle = s->outlineStippleStyle;
    lineWidth = s->lineWidth;
    pointSize = s->pointSize;
    normalLength = s->normalLength;
    normalBoundsScale = s->normalBoundsScale;
    memcpy(fgColor, s->fgColor, sizeof fgColor);
    memcpy(bgColor, s->bgColor, sizeof bgColor);
    alpha = s->alpha;
    fgLinePat = s->fgLinePat;
    bgLinePat = s->bgLinePat;
    memcpy(fgFillPat, s->fgFillPat, sizeof fgFillPat);
    memcpy(bgFillPat, s->bgFillPat, sizeof bgFillPat);
    qv::hlHoldPair(tex, userTex, s->tex, s->userTex);
    qv::hlHoldPair(tenv, userTEnv, s->tenv, s->userTEnv);
    qv::hlHoldPair(tgen, userTGen, s->tgen, s->userTGen);
    // The role pointers must be rebuilt and not copied, since the source's point into the source's
    // colour arrays and would dangle once it is deleted.
    qv_setRoles();
    return 1;
}

int ztHighlight::print(unsigned int, unsigned int, const char *prefix, FILE *f) const
{
    fprintf(f ? f : stderr, "%sztHighlight: %p \n", prefix ? prefix : "", (const void *)this);
    return 1;
}
