// The flat C interface of highlights: checks the highlight, then forwards.
#include <ztHighlight.h>
#include <ztGeoState.h>

#include "runtime/capi.h"

extern "C" ztHighlight *ztNewHlight(void *arena) { return new (arena) ztHighlight(); }

extern "C" ztType *ztGetHlightClassType(void) { return ztHighlight::getClassType(); }

extern "C" void ztHlightMode(ztHighlight *hl, unsigned int mode)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->setMode(mode);
}

// A failed check returns 0, the same as a mode with no bits set.
extern "C" unsigned int ztGetHlightMode(const ztHighlight *hl)
{
    ZT_CHECK_TYPE(hl, ztHighlight, 0);
    return hl->getMode();
}

extern "C" void ztHlightGState(ztHighlight *hl, ztGeoState *gstate)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    // Checked for its own class too, so setGState is not reached with an object of another class.
    ZT_CHECK_ARG(gstate, ztGeoState);
    hl->setGState(gstate);
}

extern "C" ztGeoState *ztGetHlightGState(const ztHighlight *hl)
{
    ZT_CHECK_TYPE(hl, ztHighlight, NULL);
    return hl->getGState();
}

extern "C" void ztHlightGStateIndex(ztHighlight *hl, int i)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->setGStateIndex(i);
}

extern "C" int ztGetHlightGStateIndex(const ztHighlight *hl)
{
    ZT_CHECK_TYPE(hl, ztHighlight, -1);
    return hl->getGStateIndex();
}

// which picks the colour and reaches setColor unchanged; only r, g and b are given, as alpha has
// its own call, ztHlightAlpha.
extern "C" void ztHlightColor(ztHighlight *hl, unsigned int which, float r, float g, float b)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->setColor(which, r, g, b);
}

extern "C" void ztGetHlightColor(const ztHighlight *hl, unsigned int which, float *r, float *g,
                                 float *b)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->getColor(which, r, g, b);
}

extern "C" void ztHlightAlpha(ztHighlight *hl, float a)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->setAlpha(a);
}

// A failed check gives -1.0f, outside the usual 0 to 1 range of an alpha.
extern "C" float ztGetHlightAlpha(const ztHighlight *hl)
{
    ZT_CHECK_TYPE(hl, ztHighlight, -1.0f);
    return hl->getAlpha();
}

// Both values are passed together; to change one, read the pair with ztGetHlightNormalLength and
// pass the other back.
extern "C" void ztHlightNormalLength(ztHighlight *hl, float length, float boundsScale)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->setNormalLength(length, boundsScale);
}

extern "C" void ztGetHlightNormalLength(const ztHighlight *hl, float *length, float *boundsScale)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->getNormalLength(length, boundsScale);
}

extern "C" void ztHlightLineWidth(ztHighlight *hl, float width)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->setLineWidth(width);
}

// No line has a width of -1.0f, so that result marks a failed check.
extern "C" float ztGetHlightLineWidth(const ztHighlight *hl)
{
    ZT_CHECK_TYPE(hl, ztHighlight, -1.0f);
    return hl->getLineWidth();
}

extern "C" void ztHlightPntSize(ztHighlight *hl, float size)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->setPntSize(size);
}

extern "C" float ztGetHlightPntSize(const ztHighlight *hl)
{
    ZT_CHECK_TYPE(hl, ztHighlight, -1.0f);
    return hl->getPntSize();
}

extern "C" void ztHlightLinePat(ztHighlight *hl, int which, unsigned short pattern)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->setLinePat(which, pattern);
}

// The 0 from a failed check is also a pattern with no bits set, so the result alone does not show
// the failure.
extern "C" unsigned short ztGetHlightLinePat(const ztHighlight *hl, int which)
{
    ZT_CHECK_TYPE(hl, ztHighlight, 0);
    return hl->getLinePat(which);
}

// pattern is a bare pointer with no length, so it must hold as many words as setFillPat reads.
extern "C" void ztHlightFillPat(ztHighlight *hl, int which, const unsigned int *pattern)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->setFillPat(which, pattern);
}

// The caller provides the storage, with room for one whole fill pattern; it is left untouched if
// hl fails its check.
extern "C" void ztGetHlightFillPat(const ztHighlight *hl, int which, unsigned int *pattern)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->getFillPat(which, pattern);
}

extern "C" void ztHlightTex(ztHighlight *hl, ztTexture *tex)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    ZT_CHECK_ARG(tex, ztTexture);
    hl->setTex(tex);
}

extern "C" ztTexture *ztGetHlightTex(const ztHighlight *hl)
{
    ZT_CHECK_TYPE(hl, ztHighlight, NULL);
    return hl->getTex();
}

extern "C" void ztHlightTEnv(ztHighlight *hl, ztTexEnv *tenv)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    // Both checks come before setTEnv, so an object of the wrong class leaves the highlight as it
    // was.
    ZT_CHECK_ARG(tenv, ztTexEnv);
    hl->setTEnv(tenv);
}

extern "C" ztTexEnv *ztGetHlightTEnv(const ztHighlight *hl)
{
    ZT_CHECK_TYPE(hl, ztHighlight, NULL);
    return hl->getTEnv();
}

extern "C" void ztHlightTGen(ztHighlight *hl, ztTexGen *tgen)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    ZT_CHECK_ARG(tgen, ztTexGen);
    hl->setTGen(tgen);
}

extern "C" ztTexGen *ztGetHlightTGen(const ztHighlight *hl)
{
    ZT_CHECK_TYPE(hl, ztHighlight, NULL);
    return hl->getTGen();
}

extern "C" void ztApplyHlight(ztHighlight *hl)
{
    ZT_CHECK_TYPE(hl, ztHighlight);
    hl->apply();
}

extern "C" ztHighlight *ztGetCurHlight(void)
{
    // The pointer is read once, so the test and the use see the same state. const covers the
    // geometry state only; the highlight itself can still be changed through the result.
    const ztGeoState *g = ztCurGState;
    return g ? g->highlight : NULL;
}
