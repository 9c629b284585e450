// Drawing a highlight: the set's geometry copied into the scratch set,
// then the styles (fills plain, stippled or textured, outlines, vertices,
// normals, the bounding box) drawn over it. The mode changes belong to a
// geometry-state apply (ztInGStateFlag), so the state machinery saves the
// values they replace and restores them lazily.
#include <ztHighlight.h>
#include <ztGeoState.h>
#include <ztMaterial.h>
#include <ztModes.h>
#include <ztState.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>
#include <ztTexture.h>

#include "geoset/drawindex.h"
#include "state/highlight.h"
#include "state/hooks.h"

#include <GL/gl.h>
#include <math.h>
#include <string.h>

#include <vector>

namespace {

constexpr unsigned int kCoordHolders = ZTGS_F_CBUF_COORD | ZTGS_F_FLUX_COORD;
constexpr unsigned int kNormalHolders = ZTGS_F_CBUF_NORMAL | ZTGS_F_FLUX_NORMAL;
constexpr unsigned int kTexHolders = ZTGS_F_CBUF_TEXCOORD | ZTGS_F_FLUX_TEXCOORD;
constexpr unsigned short kNormalBits = 3 << ZTGS_B_NORMAL_SHIFT;

// The scratch set holds what it borrows like any set: the new object is
// referenced before the one it replaces is released.
template <typename T> void borrow(T *&slot, T *p)
{
    ztMemory::ref((void *)p);
    T *old = slot;
    slot = p;
    ztMemory::unrefDelete((void *)old);
}

// The generator of textured fills without one of their own: S and T
// object-linear, ten repeats per unit along X and Z. Made once.
ztTexGen *defaultTexGen()
{
    static ztTexGen *tg = [] {
        ztTexGen *g = new (static_cast<void *>(NULL)) ztTexGen();
        if (g) {
            ztMemory::ref(g);
            g->setMode(0, GL_OBJECT_LINEAR);
            g->setPlane(0, 10.0f, 0.0f, 0.0f, 0.5f);
            g->setMode(1, GL_OBJECT_LINEAR);
            g->setPlane(1, 0.0f, 0.0f, 10.0f, 0.5f);
        }
        return g;
    }();
    return tg;
}

// The default texture: 4 x 4 texels of luminance and alpha.
const unsigned char kDefaultTexels[4][4][2] = {
    {{0, 0}, {255, 0}, {0, 0}, {255, 255}},
    {{255, 0}, {0, 0}, {255, 255}, {0, 0}},
    {{0, 0}, {255, 255}, {0, 0}, {255, 0}},
    {{255, 255}, {0, 0}, {255, 0}, {0, 0}},
};

// Vertices of one primitive of the types drawn without lengths (0 for
// the types that have lengths).
int fixedPrimSize(int type)
{
    switch (type) {
    case ZTGS_POINTS: return 1;
    case ZTGS_LINES: return 2;
    case ZTGS_TRIS:
    case ZTGS_WF_TRIS: return 3;
    case ZTGS_QUADS:
    case ZTGS_WF_QUADS: return 4;
    default: return 0;
    }
}

// Vertices at the start of each strip that carry no per-vertex normal in
// the flat types.
int flatDrop(int type)
{
    switch (type) {
    case ZTGS_FLAT_LINESTRIPS: return 1;
    case ZTGS_FLAT_TRISTRIPS:
    case ZTGS_FLAT_TRIFANS:
    case ZTGS_FLAT_WF_TRISTRIPS:
    case ZTGS_FLAT_WF_TRIFANS: return 2;
    default: return 0;
    }
}

// The attributes a fill may replace (the private material, texture,
// environment and generator), with the side a material applies to.
const struct {
    unsigned long long token;
    int side;
} kFillAttrs[] = {{ZTSTATE_FRONTMTL, ZTMTL_FRONT}, {ZTSTATE_BACKMTL, ZTMTL_BACK},
                  {ZTSTATE_TEXTURE, 0},           {ZTSTATE_TEXENV, 0},
                  {ZTSTATE_TEXGEN, 0}};
constexpr int kNumFillAttrs = sizeof kFillAttrs / sizeof kFillAttrs[0];

// A polygon stipple sent with the pixel-store state it is written for.
void sendStipple(const unsigned char *pattern)
{
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPolygonStipple(pattern);
    glPopClientAttrib();
}

} // namespace

/* ---------------- the scratch set ---------------- */

void ztHighlight::qv_copyGSet(ztGeoSet *gs)
{
    ztGeoSet *s = gset;
    if (s == NULL || gs == NULL)
        return;
    const ztGeoState *g = ztCurGState;
    unsigned int f = gs->flags & (ZTGS_F_FLAT | ZTGS_F_WIREFRAME | kCoordHolders);
    unsigned short b = gs->bindings & ZTGS_B_NON_INDEXED;

    s->numPrims = gs->numPrims;
    s->primType = gs->primType;
    borrow(s->primLengths, gs->primLengths);
    borrow(s->coordList, gs->coordList);
    borrow(s->coordIndex, gs->coordIndex);
    borrow(s->colorList, (void *)NULL);
    borrow(s->colorIndex, (unsigned short *)NULL);
    s->lineWidth = gs->lineWidth;
    s->pointSize = gs->pointSize;

    const bool normals = (g && g->enLighting) || (mode & ZTHL_NORMALS);
    if (normals || (mode & (ZTHL_NORMALS | ZTHL_BOX_OUTLINE | ZTHL_BOX_FILL))) {
        gs->getBound(&s->bbox);
        f |= ZTGS_F_STATIC_BOUND | ZTGS_F_BOUND_VALID;
    }
    if (normals) {
        b |= gs->bindings & kNormalBits;
        f |= gs->flags & kNormalHolders;
        borrow(s->normalList, gs->normalList);
        borrow(s->normalIndex, gs->normalIndex);
        listNormalsPerVertex = qvPackedListNormals(gs);
    } else {
        borrow(s->normalList, (void *)NULL);
        borrow(s->normalIndex, (unsigned short *)NULL);
        listNormalsPerVertex = 0;
    }
    if (mode & ZTHL_FILL_TEXTURE) {
        b |= gs->bindings & ZTGS_B_TEXCOORD;
        f |= gs->flags & kTexHolders;
        borrow(s->texCoordList, gs->texCoordList);
        borrow(s->texCoordIndex, gs->texCoordIndex);
    } else {
        borrow(s->texCoordList, (void *)NULL);
        borrow(s->texCoordIndex, (unsigned short *)NULL);
    }
    s->bindings = b;
    s->flags = (s->flags & ZTGS_F_NO_GLID) | f | ZTGS_F_COUNTS_DIRTY;
    s->qv_computeFlat();
    s->qv_computeIndex();
}

// The scratch set through the active draw table (after the real-time
// video step).
void ztHighlight::qv_drawScratch() { gset->qv_draw(); }

/* ---------------- the styles ---------------- */

void ztHighlight::qv_draw()
{
    if (ztCurGState == NULL || gset == NULL)
        return;
    // What is in force before the draw, given back after it (below).
    ztState *st = ztCurState;
    ztGeoState *before = st ? st->curGState : NULL;
    void *held[kNumFillAttrs];
    for (int i = 0; i < kNumFillAttrs; i++)
        held[i] = qvGetAttrField(ztCurGState, qvTokenBit(kFillAttrs[i].token));
    ztGeoState *own = getGState();
    if (own)
        own->qv_imApply();
    ztInGStateFlag = 1;
    ztGeoState *g = ztCurGState;
    const bool lit = g->enLighting, textured = g->enTexture, highlighting = g->enHighlighting;

    if (textured && !(mode & ZTHL_FILL_TEXTURE))
        _ztDisable(ZTEN_TEXTURE);
    bool lifted = false;
    if (highlighting) {
        if (ztGetOverride() & ZTSTATE_ENHIGHLIGHTING) {
            _ztOverride(ZTSTATE_ENHIGHLIGHTING, 0);
            lifted = true;
        }
        _ztDisable(ZTEN_HIGHLIGHTING);
    }
    bool transparent = false;
    if (alpha < 1.0f && (g->transparency & 0xff) == ZTTR_OFF) {
        _ztTransparency(ZTTR_ON);
        transparent = true;
    }

    if (mode & (ZTHL_FILL | ZTHL_BOX_FILL)) {
        qv_doMtl();
        glColor4fv(fillColor);
        const bool wire = g->enWireframe;
        if (wire)
            _ztDisable(ZTEN_WIREFRAME);
        if (mode & ZTHL_FILL)
            qv_hlFill();
        if (mode & ZTHL_BOX_FILL)
            qv_hlBBox(0x10);
        if (wire)
            _ztEnable(ZTEN_WIREFRAME);
    }

    if (mode & (ZTHL_OUTLINE | ZTHL_VERTICES | ZTHL_NORMALS | ZTHL_BOX_OUTLINE)) {
        // Truncated to whole pixels; a width that is no number sets none,
        // and one past any line OpenGL draws is held to 65536.
        const float lw = lineWidth > 0.0f ? lineWidth : gset->lineWidth;
        const int w = !(lw >= 1.0f) ? 0 : lw < 65536.0f ? (int)lw : 65536;
        if (w >= 1)
            glLineWidth((float)w);
        if (g->enTexture && (mode & ZTHL_FILL_TEXTURE))
            _ztDisable(ZTEN_TEXTURE);
        if (g->enLighting)
            _ztDisable(ZTEN_LIGHTING);
        if (mode & (ZTHL_OUTLINE | ZTHL_BOX_OUTLINE)) {
            const bool wire = g->enWireframe;
            if (!wire)
                _ztEnable(ZTEN_WIREFRAME);
            if (mode & ZTHL_OUTLINE)
                qv_hlLines();
            if (mode & ZTHL_BOX_OUTLINE)
                qv_hlBBox(0x1);
            if (!wire)
                _ztDisable(ZTEN_WIREFRAME);
        }
        if (w != 1)
            glLineWidth(1.0f);
        if ((mode & ZTHL_NORMALS) && (gset->bindings & kNormalBits))
            qv_hlNormals();
        if (mode & ZTHL_VERTICES)
            qv_hlPoints();
        if (gset->lineWidth > 0.0f)
            glLineWidth(gset->lineWidth);
        if (gset->pointSize > 0.0f)
            glPointSize(gset->pointSize);
        else if ((mode & ZTHL_VERTICES) && pointSize > 0.0f)
            glPointSize(1.0f); // as the line width: sets without a size draw at 1
    }

    if (lit && !g->enLighting)
        _ztEnable(ZTEN_LIGHTING);
    if (textured && !g->enTexture)
        _ztEnable(ZTEN_TEXTURE);
    if (highlighting) {
        _ztEnable(ZTEN_HIGHLIGHTING);
        if (lifted)
            _ztOverride(ZTSTATE_ENHIGHLIGHTING, 1);
    }
    if (transparent)
        _ztTransparency(ZTTR_OFF);

    // The state changed above waits for the next geometry-state apply to
    // be restored, but a set drawn next with the same geometry state skips
    // that apply (and a recorded one has none): it is given back now. The
    // attributes the fills replaced are applied again; after the
    // highlight's own geometry state, the one in force before is applied
    // again in full.
    for (int i = 0; i < kNumFillAttrs; i++) {
        const int bit = qvTokenBit(kFillAttrs[i].token);
        if (held[i] != NULL && qvGetAttrField(g, bit) != held[i])
            qvApplyAttr(bit, held[i], kFillAttrs[i].side);
    }
    ztInGStateFlag = 0;
    if (own != NULL && before != NULL && own != before && st->curGState != before) {
        st->curGState = NULL;
        before->qv_imApply();
    }
}

// Fills: plain unless a stippled or textured fill is asked for (the
// colour swap alone still fills, in the swapped colour).
void ztHighlight::qv_hlFill()
{
    // A flat strip set drawn from its packed array lights each segment or
    // triangle with the list normal of the vertex that ends it; the flat
    // routines the scratch set goes through read one normal per segment or
    // triangle. They are given those normals, taken from the list.
    std::vector<float> perTriangle;
    const int drop = listNormalsPerVertex ? flatDrop(gset->primType) : 0;
    void *normalList = gset->normalList;
    const unsigned int normalHolders = gset->flags & kNormalHolders;
    const float *normals = static_cast<const float *>(gset->qv_getList(ZTGS_NORMAL3));
    if (drop > 0 && normals != NULL && gset->primLengths != NULL && gset->normalIndex == NULL &&
        (gset->bindings & kNormalBits) == (ZTGS_PER_VERTEX << ZTGS_B_NORMAL_SHIFT)) {
        long long v = 0;
        for (int p = 0; p < gset->numPrims; p++) {
            const int len = gset->primLengths[p];
            const long long n = len < 0 ? -(long long)len : len;
            if (n > drop)
                perTriangle.insert(perTriangle.end(), normals + 3 * (v + drop),
                                   normals + 3 * (v + n));
            v += n;
        }
        gset->normalList = perTriangle.data();
        gset->flags &= ~kNormalHolders;
    }
    if (!(mode & (ZTHL_FILL_STIPPLE | ZTHL_FILL_STIPPLE2 | ZTHL_FILL_TEXTURE)))
        qv_drawScratch();
    else if (mode & ZTHL_FILL_TEXTURE)
        qv_hlTex();
    else
        qv_hlStipple();
    gset->normalList = normalList;
    gset->flags |= normalHolders;
}

void ztHighlight::qv_hlStipple()
{
    glEnable(GL_POLYGON_STIPPLE);
    if (fillStippleStyle == 2) {
        sendStipple(bgFillPat);
        glColor4fv(fillColor2);
        qv_drawScratch();
    }
    sendStipple(fgFillPat);
    glColor4fv(fillColor);
    qv_drawScratch();
    glDisable(GL_POLYGON_STIPPLE);
}

void ztHighlight::qv_initMtl()
{
    mtl = new (getArena()) ztMaterial();
    if (mtl == NULL)
        return;
    ztMemory::ref(mtl);
    mtl->setSide(ZTMTL_BOTH);
    mtl->setColorMode(ZTMTL_BOTH, ZTMTL_CMODE_AMBIENT_AND_DIFFUSE);
}

// The private material of a lit fill: the highlight's alpha, and the
// foreground colour as emission when the current front material glows.
void ztHighlight::qv_doMtl()
{
    const ztGeoState *g = ztCurGState;
    if (!(gset->bindings & kNormalBits) || !g->enLighting)
        return;
    if (mtl == NULL)
        qv_initMtl();
    if (mtl == NULL)
        return;
    if (fabsf(alpha - mtl->getAlpha()) >= 0.0001f)
        mtl->setAlpha(alpha);
    float e[3] = {0.0f, 0.0f, 0.0f};
    if (const ztMaterial *cur = g->frontMtl) {
        float r, gr, b;
        cur->getColor(ZTMTL_EMISSION, &r, &gr, &b);
        if (r > 0.0f || gr > 0.0f || b > 0.0f || cur->getColorMode(ZTMTL_FRONT) == GL_EMISSION)
            memcpy(e, fgColor, sizeof e);
    }
    mtl->setColor(ZTMTL_EMISSION, e[0], e[1], e[2]);
    mtl->qv_apply(ZTMTL_BOTH);
}

void ztHighlight::qv_initTex()
{
    void *arena = getArena();
    if (tex == NULL) {
        ztTexture *t = new (arena) ztTexture();
        unsigned int *image = (unsigned int *)ztMemory::malloc(sizeof kDefaultTexels, arena);
        if (t && image) {
            memcpy(image, kDefaultTexels, sizeof kDefaultTexels);
            t->setImage(image, 2, 4, 4, 1);
        }
        qv::hlHoldPair(tex, userTex, t, userTex);
    }
    if (tenv == NULL) {
        ztTexEnv *e = new (arena) ztTexEnv();
        if (e)
            e->setMode(GL_BLEND);
        qv::hlHoldPair(tenv, userTEnv, e, userTEnv);
    }
}

void ztHighlight::qv_hlTex()
{
    if (tex == NULL)
        qv_initTex();
    ztGeoState *g = ztCurGState;
    const bool lit = g->enLighting, textured = g->enTexture, generating = g->enTexGen;
    if (lit)
        _ztDisable(ZTEN_LIGHTING);
    if (!textured)
        _ztEnable(ZTEN_TEXTURE);
    const bool ownTexture = userTex != NULL;
    const float ref = g->alphaRef;
    const int func = g->alphaFunc;
    if (!ownTexture) {
        _ztAlphaFunc(0.5f, GL_GEQUAL);
        if (tenv)
            tenv->setBlendColor(fgColor[0], fgColor[1], fgColor[2], fgColor[3]);
        glColor4fv(fillColor2);
    } else {
        glColor4fv(fillColor);
    }
    if (tex)
        tex->qv_apply();
    if (tenv)
        tenv->qv_apply();
    const bool generate = !((gset->bindings & ZTGS_B_TEXCOORD) && userTGen == NULL);
    if (generate) {
        if (!generating)
            _ztEnable(ZTEN_TEXGEN);
        if (ztTexGen *tg = tgen ? tgen : defaultTexGen())
            tg->qv_apply();
    }
    qv_drawScratch();
    if (!ownTexture)
        _ztAlphaFunc(ref, func);
    if (generate && !generating)
        _ztDisable(ZTEN_TEXGEN);
    if (!textured)
        _ztDisable(ZTEN_TEXTURE);
    if (lit)
        _ztEnable(ZTEN_LIGHTING);
}

// Outlines in the outline colours: stippled with the line patterns, the
// background pattern first in the second colour for two tones.
void ztHighlight::qv_hlLines()
{
    // Drawn in the width already set: the wireframe routines would set
    // the set's own width instead.
    const unsigned short saved = gset->bindings;
    const float width = gset->lineWidth;
    gset->bindings &= ZTGS_B_NON_INDEXED;
    gset->lineWidth = 0.0f;
    gset->qv_computeIndex();
    if ((mode & 0xF) == ZTHL_OUTLINE) {
        glColor4fv(outlineColor);
        qv_drawScratch();
    } else {
        bool on = false;
        if (outlineStippleStyle == 2) {
            glEnable(GL_LINE_STIPPLE);
            on = true;
            glLineStipple(1, bgLinePat);
            glColor4fv(outlineColor2);
            qv_drawScratch();
        }
        if ((mode & ZTHL_OUTLINE_STIPPLE) || outlineStippleStyle == 2) {
            if (!on)
                glEnable(GL_LINE_STIPPLE);
            glLineStipple(1, fgLinePat);
        }
        glColor4fv(outlineColor);
        qv_drawScratch();
        glDisable(GL_LINE_STIPPLE);
    }
    gset->bindings = saved;
    gset->lineWidth = width;
    gset->qv_computeIndex();
}

void ztHighlight::qv_hlPoints()
{
    const float *coords = static_cast<const float *>(gset->qv_getList(ZTGS_COORD3));
    glColor4fv(fillColor);
    const float size = pointSize > 0.0f ? pointSize : gset->pointSize;
    if (size > 0.0f)
        glPointSize(size);
    if (coords == NULL)
        return;
    const int n = gset->qv_getNumVerts();
    const unsigned short *index = gset->coordIndex;
    glBegin(GL_POINTS);
    for (int i = 0; i < n; i++)
        glVertex3fv(coords + 3 * (size_t)(index ? index[i] : i));
    glEnd();
}

void ztHighlight::qv_hlNormals()
{
    ztBox box;
    gset->getBound(&box);
    float extent = 0.0f;
    if (box.max[0] >= box.min[0])
        for (int k = 0; k < 3; k++)
            extent = fmaxf(extent, box.max[k] - box.min[k]);
    const float len = normalLength + normalBoundsScale * extent;
    glColor4fv(fillColor);
    const float *coords = static_cast<const float *>(gset->qv_getList(ZTGS_COORD3));
    const float *normals = static_cast<const float *>(gset->qv_getList(ZTGS_NORMAL3));
    if (coords == NULL || normals == NULL)
        return;
    const unsigned short *ci = gset->coordIndex, *ni = gset->normalIndex;
    auto line = [&](long long v, long long n) {
        const float *p = coords + 3 * (size_t)(ci ? ci[v] : v);
        const float *d = normals + 3 * (size_t)(ni ? ni[n] : n);
        glVertex3fv(p);
        glVertex3f(p[0] + len * d[0], p[1] + len * d[1], p[2] + len * d[2]);
    };
    const int type = gset->primType;
    const int *lengths = gset->primLengths;
    auto primSize = [&](int p) {
        const int fixed = fixedPrimSize(type);
        if (fixed || lengths == NULL)
            return (long long)fixed;
        return lengths[p] < 0 ? -(long long)lengths[p] : (long long)lengths[p];
    };

    glBegin(GL_LINES);
    switch ((gset->bindings & kNormalBits) >> ZTGS_B_NORMAL_SHIFT) {
    case ZTGS_OVERALL:
        line(0, 0);
        break;
    case ZTGS_PER_PRIM: {
        long long first = 0;
        for (int p = 0; p < gset->numPrims; p++) {
            line(first, p);
            first += primSize(p);
        }
        break;
    }
    case ZTGS_PER_VERTEX: {
        const int drop = listNormalsPerVertex ? 0 : flatDrop(type);
        if (drop == 0 || lengths == NULL) {
            const int n = gset->qv_getNumVerts();
            for (int v = 0; v < n; v++)
                line(v, v);
            break;
        }
        long long v = 0, n = 0;
        for (int p = 0; p < gset->numPrims; p++) {
            const long long size = primSize(p);
            for (long long j = 0; j < size; j++, v++)
                if (j >= drop)
                    line(v, n++);
        }
        break;
    }
    default:
        break;
    }
    glEnd();
}

// The bound's faces (flag 0x10, with their normals) or edges (flag 0x1).
void ztHighlight::qv_hlBBox(int flags)
{
    const ztBox &b = gset->bbox;
    if (b.max[0] < b.min[0])
        return;
    const float c[8][3] = {
        {b.min[0], b.min[1], b.min[2]}, {b.max[0], b.min[1], b.min[2]},
        {b.max[0], b.max[1], b.min[2]}, {b.min[0], b.max[1], b.min[2]},
        {b.min[0], b.min[1], b.max[2]}, {b.max[0], b.min[1], b.max[2]},
        {b.max[0], b.max[1], b.max[2]}, {b.min[0], b.max[1], b.max[2]},
    };
    if (flags & 0x10) {
        static const struct {
            float n[3];
            int v[4];
        } faces[6] = {
            {{0, 0, -1}, {0, 3, 2, 1}}, {{0, 0, 1}, {4, 5, 6, 7}},
            {{-1, 0, 0}, {3, 0, 4, 7}}, {{1, 0, 0}, {1, 2, 6, 5}},
            {{0, -1, 0}, {0, 1, 5, 4}}, {{0, 1, 0}, {2, 3, 7, 6}},
        };
        glBegin(GL_QUADS);
        for (const auto &face : faces) {
            glNormal3fv(face.n);
            for (int v : face.v)
                glVertex3fv(c[v]);
        }
        glEnd();
    }
    if (flags & 0x1) {
        glBegin(GL_LINE_LOOP);
        for (int v = 0; v < 4; v++)
            glVertex3fv(c[v]);
        glEnd();
        glBegin(GL_LINE_LOOP);
        for (int v = 4; v < 8; v++)
            glVertex3fv(c[v]);
        glEnd();
        glBegin(GL_LINES);
        for (int v = 0; v < 4; v++) {
            glVertex3fv(c[v]);
            glVertex3fv(c[v + 4]);
        }
        glEnd();
    }
}
