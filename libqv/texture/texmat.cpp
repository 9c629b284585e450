// The texture matrix in force, and the default texture LOD settings.
#include <ztTexMat.h>
#include <ztGeoState.h>
#include <ztTexLOD.h>

#include "texture/texstate.h"

#include <GL/gl.h>

namespace {

ztMatrix *identity() { return const_cast<ztMatrix *>(&ztIdentMat); }

void loadTextureMatrix(const ztMatrix *m)
{
    glMatrixMode(GL_TEXTURE);
    if (m == NULL)
        glLoadIdentity();
    else
        glLoadMatrixf(&m->mat[0][0]);
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

// With a display list open: DL_APPLYTEXMAT (one cell, the matrix pointer,
// NULL included), or the shadow's ORFLAG form when the list already holds
// it; replay calls _ztApplyTMat.
extern "C" void ztApplyTMat(ztMatrix *m)
{
    if (qvListOpen())
        qvRecordAttr(qvTokenBit(ZTSTATE_TEXMAT), m);
    else
        _ztApplyTMat(m);
}

extern "C" void _ztApplyTMat(ztMatrix *m)
{
    ztGeoState *g = ztCurGState;
    if (g == NULL)
        return;
    qvCountCall(QV_STAT_TEXMATS);
    // The mark a texture matrix loaded from a display list leaves is no
    // matrix: there is nothing to load, and OpenGL keeps what it holds.
    if (m == ZTDL_TEXMAT_UNKNOWN)
        return;
    if (!qvBegin(ZTSTATE_TEXMAT) || !g->enTexMat)
        return;
    if (m == NULL) {
        loadTextureMatrix(NULL);
        g->texMat = identity();
    } else {
        if (m == g->texMat && !qvForcing)
            return;
        loadTextureMatrix(m);
        g->texMat = m;
    }
    qvCountChange(QV_STAT_TEXMATS);
}

extern "C" void _ztApplyIdentTMat(void)
{
    ztGeoState *g = ztCurGState;
    if (g == NULL || !g->enTexMat || g->texMat == identity())
        return;
    loadTextureMatrix(NULL);
    g->texMat = identity();
}

extern "C" void _ztApplyDftTLODSettings(void)
{
    static const float range[2] = {ZTTLOD_MIN_DEFAULT, ZTTLOD_MAX_DEFAULT};
    static const float bias[3] = {0.0f, 0.0f, 0.0f};
    if (qvTexLODRangeUsable())
        qvSendTexLODRange(range);
    if (qvTexLODBiasUsable())
        qvSendTexLODBias(bias);
}
