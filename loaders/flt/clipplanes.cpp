// Clip regions: a DCS whose subtree is drawn clipped by up to five user
// clip planes, given in the DCS's coordinates.
#include "hier.h"

#include <ztDCS.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include <GL/gl.h>

#include <math.h>
#include <string.h>

namespace {

// Planes whose coefficients are all zero or not all finite clip nothing
// sensible: they stay off.
bool usable(const double *p)
{
    // All four coefficients must be finite, while a single nonzero one is enough. So (0, 0, 1, -5)
    // passes, (0, 0, 0, 0) does not, and a NaN in any place fails at once.
    bool nonzero = false;
    for (int k = 0; k < 4; k++) {
        if (!isfinite(p[k]))
            return false;
        nonzero = nonzero || p[k] != 0.0;
    }
    return nonzero;
}

int preDraw(ztTraverser *, void *data)
{
    // OpenGL transforms a plane by the modelview matrix current when glClipPlane is called, so the
    // planes are given again at each draw instead of once at load.
    const fltClipCb *c = static_cast<const fltClipCb *>(data);
    for (int i = 0; i < 5; i++)
        if (c->enabled[i]) {
            glClipPlane(GL_CLIP_PLANE0 + i, c->planes[i]);
            glEnable(GL_CLIP_PLANE0 + i);
        }
    return ZTTRAV_NEXT;
}

int postDraw(ztTraverser *, void *data)
{
    // Turns off the planes preDraw turned on by reading the same enabled flags, so these must not
    // change between the two calls, or a plane would stay on for later nodes.
    const fltClipCb *c = static_cast<const fltClipCb *>(data);
    for (int i = 0; i < 5; i++)
        if (c->enabled[i])
            glDisable(GL_CLIP_PLANE0 + i);
    return ZTTRAV_NEXT;
}

} // namespace

ztDCS *NewClipDCS(const fltRecord &r, double unit)
{
    ztDCS *dcs = ztNewDCS();
    fltClipCb *c = NewCLIPPLANEcb(r, unit);
    if (c == NULL)
        return dcs;
    char id[9] = {0};
    if (r.has(4, 8))
        memcpy(id, r.p + 4, 8);
    // The draw callbacks test just the enabled flag, so bad planes are switched off here, before
    // the callbacks are attached.
    for (int i = 0; i < 5; i++)
        if (c->enabled[i] && !usable(c->planes[i])) {
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_ASSERT,
                     "  clip plane %d of clip region %s is all zero or not a number, left off",
                     i, id);
            c->enabled[i] = 0;
        }
    ztNodeTravFuncs(dcs, ZTTRAV_DRAW, preDraw, postDraw);
    ztNodeTravData(dcs, ZTTRAV_DRAW, c);
    fltNodeUserData(dcs, c);
    return dcs;
}

extern "C" ztDCS *fltConvClipPlane(VkFile *file)
{
    if (file == NULL || file->cursor == NULL || file->end - file->cursor < 4)
        return NULL;
    const fltRecord r = fltRecord::at(file->cursor, 0);
    if (r.opcode != 98 || r.length < 4 || r.length > file->end - file->cursor)
        return NULL;
    return NewClipDCS(r, file->unitMult);
}
