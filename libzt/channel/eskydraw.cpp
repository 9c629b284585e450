// Earth/sky in the draw stage: the clear and the tent, the visibility the
// eye's height gives, and the layered fog pass.
#include <ztEarthSky.h>
#include <ztChannel.h>
#include <ztCullDraw.h>
#include <ztGeoSet.h>
#include <ztGfxType.h>
#include <ztLightModel.h>
#include <ztMaterial.h>
#include <ztModes.h>
#include <ztNotify.h>
#include <ztProcess.h>
#include <ztShims.h>
#include <ztState.h>
#include <ztTexEnv.h>
#include <ztTexGen.h>

#include "channel/esky.h"

#include <GL/gl.h>

#include <math.h>
#include <stdio.h>

namespace {

// Turns the eye's height into fog and a backdrop, then blends a height-dependent fog texture over
// the scene. Once a frame the eye is placed in one of several height zones, which picks the
// current fog and its opaque range; the clear then applies or disables that fog and, for the tent
// methods, rebuilds the tent around the eye before drawing it. The textured pass runs later,
// because it redraws the scene against the depths already in the buffer. Both stages ask the same
// function whether that pass can be drawn, so the clear drops the ordinary fog only where the
// texture replaces it.
const float kDegToRad = 3.14159265358979323846f / 180.0f;
// The opaque range that stands for clear air without a distant fog, and
// the one inside the clouds.
const float kClearAirRange = 1000000.0f;
const float kCloudRange = 100.0f;

// The fraction num / den of a blend zone; a zone of no height is crossed
// at once.
float zoneFraction(float num, float den) { return den > 0.0f ? num / den : 1.0f; }

// How the layered fog pass draws in the current context.
enum { kPassNone, kPassTexGen, kPassProgram };

// The overrides the fog pass clears and sets.
const unsigned long long kFogPassTokens = 0x202109fULL;
const unsigned long long kFogPassTokensAA = 0x202119fULL;

// Takes one pending GL error, which also clears it. The position is a step number given by the
// caller, not a source line.
void printGLError(int position)
{
    const GLenum e = glGetError();
    if (e != GL_NO_ERROR)
        printf("got error %x at line %d\n", e, position);
}

} // namespace

/* ---------------- visibility ---------------- */

int ztEarthSky::zt_needVisibilityUpdate(const ztChannel *) const
{
    return ztGetFrameCount() != visFrame || visChannel == NULL;
}

void ztEarthSky::zt_adjustVisibility(ztChannel *chan, const ztVec3 &xyz, const ztVec3 &)
{
    _ztuslockstub(visLock);
    // Stamping the frame makes zt_needVisibilityUpdate false until the frame count changes.
    visFrame = ztGetFrameCount();
    visChannel = chan;
    const float z = xyz[2];
    const bool clouds = (layerFlags & ZTESKY_F_CLOUDS) != 0;
    // The order of the tests settles overlaps: ground fog wins over any cloud zone. An eye exactly
    // at cloudBottom counts as in the lower blend when that is enabled, and otherwise as still
    // below the clouds; one exactly at cloudTop is inside them.
    if ((layerFlags & ZTESKY_F_GROUND_FOG) && groundFog && z < groundFogTop)
        visState = ZTESKY_VIS_GROUND_FOG;
    else if (clouds && (layerFlags & ZTESKY_F_LOWER_BLEND) && lowerBlendBottom <= z &&
             z <= cloudBottom)
        visState = ZTESKY_VIS_LOWER_BLEND;
    else if (clouds && cloudBottom < z && z <= cloudTop)
        visState = ZTESKY_VIS_IN_CLOUDS;
    else if (clouds && (layerFlags & ZTESKY_F_UPPER_BLEND) && cloudTop < z && z <= upperBlendTop)
        visState = ZTESKY_VIS_UPPER_BLEND;
    else if (clouds && z > cloudTop)
        visState = ZTESKY_VIS_ABOVE_CLOUDS;
    else if (layerFlags & ZTESKY_F_DISTANT_FOG)
        visState = ZTESKY_VIS_DISTANT_FOG;
    else
        visState = ZTESKY_VIS_NONE;

    // The flag alone is not enough, since the distant fog may be unset; the blends then run toward
    // kClearAirRange instead of D.
    const bool distant = (layerFlags & ZTESKY_F_DISTANT_FOG) && distantFog;
    const float D = distant ? zt::eskyOpaqueRange(distantFog) : 0.0f;
    const float *cloud = tentColors[6];
    float distantColor[3] = {0, 0, 0};
    if (distant)
        distantFog->getColor(&distantColor[0], &distantColor[1], &distantColor[2]);
    float R = 0.0f;
    float color[3] = {cloud[0], cloud[1], cloud[2]};
    // Mixes the colour from `from` toward `to` by t.
    auto mix = [&](const float *from, const float *to, float t) {
        for (int i = 0; i < 3; i++)
            color[i] = (1.0f - t) * from[i] + t * to[i];
    };

    switch (visState) {
    case ZTESKY_VIS_GROUND_FOG: {
        // A full height of -1 means three quarters of the top. With a top of 100, h0 is 75; for a
        // base range of 500, a distant range of 5000 and an eye at 80, t is 5 / 25 = 0.2 and R is
        // 500 + 0.2 * 4500 = 1400.
        const float h0 = groundFogFull == -1.0f ? 0.75f * groundFogTop : groundFogFull;
        const float base = zt::eskyOpaqueRange(groundFog);
        R = base;
        if (z > h0) {
            const float t = zoneFraction(z - h0, groundFogTop - h0);
            R = base + t * ((distant ? D : kClearAirRange) - base);
        }
        // The fog's own range stays as given and only the opaque offset moves, here by R - base.
        // Since base is read without the offset, repeating this each frame does not accumulate.
        groundFog->setOffsets(0.0f, R - base);
        curFog = groundFog;
        break;
    }
    // Thickens from the air below to full cloud at cloudBottom. With D at 5000, halfway up gives
    // 5000 + 0.5 * (100 - 5000) = 2550. Without a distant fog there is no second colour to mix, so
    // the cloud colour stands.
    case ZTESKY_VIS_LOWER_BLEND: {
        const float t = zoneFraction(z - lowerBlendBottom, cloudBottom - lowerBlendBottom);
        if (distant) {
            R = D + t * (kCloudRange - D);
            mix(distantColor, cloud, t);
        } else {
            R = kClearAirRange - (kClearAirRange - kCloudRange) * t;
        }
        break;
    }
    case ZTESKY_VIS_IN_CLOUDS:
        R = kCloudRange;
        break;
    // The lower blend mirrored: t is 0 at cloudTop, where the range is still kCloudRange, and 1 at
    // upperBlendTop, where the distant fog or clear air takes over.
    case ZTESKY_VIS_UPPER_BLEND: {
        const float t = zoneFraction(z - cloudTop, upperBlendTop - cloudTop);
        if (distant) {
            R = kCloudRange + t * (D - kCloudRange);
            mix(cloud, distantColor, t);
        } else {
            R = kCloudRange + (kClearAirRange - kCloudRange) * t;
        }
        break;
    }
    case ZTESKY_VIS_ABOVE_CLOUDS:
        curFog = distant ? distantFog : NULL;
        break;
    case ZTESKY_VIS_DISTANT_FOG:
        // This may be null when the flag is set without a fog; zt_draw then disables fogging.
        curFog = distantFog;
        break;
    // With no zone, curFog keeps its former value, so a reader must test visState as well, as
    // zt_draw does.
    default:
        break;
    }
    if (visState == ZTESKY_VIS_LOWER_BLEND || visState == ZTESKY_VIS_IN_CLOUDS ||
        visState == ZTESKY_VIS_UPPER_BLEND) {
        // The cloud zones share layerFog, rewritten here with the range and colour just worked
        // out, so the application's own fogs are not altered by them.
        layerFog->setRange(0.0f, R);
        layerFog->setColor(color[0], color[1], color[2]);
        curFog = layerFog;
    }
    _ztuslockstub(visLock);
}

/* ---------------- tent ---------------- */

void ztEarthSky::zt_adjustGeometry(ztChannel *chan, const ztVec3 &xyz, const ztVec3 &)
{
    float fh, fv, nearD, F;
    const ztFrustum *frust = chan->zt_getViewFrust();
    frust->getFOV(&fh, &fv);
    frust->getNearFar(&nearD, &F);
    const float z = xyz[2];
    const float w = tanf(fh / 2.0f * kDegToRad) * F;
    const float hTan = tanf(fv / 2.0f * kDegToRad) * F;
    // Caps the half height at the far distance, which takes effect for vertical fields of view
    // above 90 degrees, where the tangent exceeds 1 and grows without bound.
    const float h = hTan < F ? hTan : F;
    const float hz = tanf(horizonAngle * kDegToRad) * F;
    const float d = 0.95f * F;
    // Half the diagonal of the far rectangle, so the tent's half width allows for a rolled view.
    const float r = sqrtf(w * w + h * h);
    const float a = d - z;
    const float b = d - hz - z;

    float T = h + z, S = hz, H = groundHeight;
    float G = clearMethod == ZTESKY_CLEAR_FULL_TENT ? groundHeight : -(h + z);
    int resetSky = 1, resetHorizon = 1, resetGround = 1;
    cloudPos = 0;
    // An eye between cloudBottom and cloudTop takes neither branch and keeps the default heights
    // and colours.
    if (layerFlags & ZTESKY_F_CLOUDS) {
        if (z <= cloudBottom) {
            T = cloudBottom;
            if (underCloud == ZTESKY_UNDERCLOUD_TINT) {
                static const uint16_t tinted[8] = {6, 6, 2, 2, 6, 6, 2, 2};
                for (int i = 0; i < 8; i++) {
                    skyColorIndex[i] = 6;
                    horizonColorIndex[i] = tinted[i];
                }
                // These indices were chosen just above, so zt_setColors is told not to reset them.
                resetSky = resetHorizon = 0;
            }
        } else if (z >= cloudTop) {
            // From above, the cloud top stands in for the ground: the lower edges move up to
            // cloudTop and the ground takes colour 5.
            S = hz + cloudTop;
            H = G = cloudTop;
            for (int i = 0; i < 8; i++)
                groundColorIndex[i] = 5;
            for (int i = 4; i < 8; i++)
                horizonColorIndex[i] = 1;
            resetHorizon = resetGround = 0;
            cloudPos = 1;
        }
    }
    zt_setColors(resetSky, resetHorizon, resetGround);

    const float v[12][3] = {{r, 0, T},  {-r, 0, T},  {-r, a, S},  {r, a, S},
                            {-r, b, H}, {r, b, H},   {-r, 0, G},  {r, 0, G},
                            {r, -a, S}, {-r, -a, S}, {r, -b, H},  {-r, -b, H}};
    for (int i = 0; i < 12; i++)
        tentCoords[i].set(v[i][0], v[i][1], v[i][2]);
}

// Replaces the matrix with one that turns z-up world axes into GL's y-up eye axes, then undoes
// roll and pitch and lowers the tent by the eye's height. Heading and horizontal position are left
// out, so the tent stays in front of the eye whichever way it faces. Each call needs a matching
// zt_endDraw to pop the matrix.
void ztEarthSky::zt_beginDraw(ztChannel *chan, const ztVec3 &xyz, const ztVec3 &hpr)
{
    zt_adjustGeometry(chan, xyz, hpr);
    ztPushIdentMatrix();
    ztRotate(0, -90.0f);
    ztRotate(1, -hpr[2]);
    ztRotate(0, -hpr[1]);
    ztTranslate(0, 0, -xyz[2]);
}

void ztEarthSky::zt_endDraw() { ztPopMatrix(); }

/* ---------------- the clear ---------------- */

void ztEarthSky::zt_draw(ztChannel *chan)
{
    const bool fast = (_ztGetGfxType() & ZTGFX_CLEAR_METHOD) && _ztGetMultisample();
    // The eye and angles of the view as drawn, its offsets applied.
    ztVec3 xyz, hpr;
    chan->zt_getOffsetView(xyz, hpr);
    if (zt_needVisibilityUpdate(chan))
        zt_adjustVisibility(chan, xyz, hpr);

    // The layered fog pass, where it draws, takes the place of the fog.
    const bool pass = fogTexPass == 1 && zt_fogPassMeans(chan, NULL) != kPassNone;
    // The state is tested as well as the pointer because curFog can be left over from an earlier
    // zone.
    if (visState != ZTESKY_VIS_NONE && curFog && !pass) {
        ztEnable(ZTEN_FOG);
        curFog->apply();
    } else {
        ztDisable(ZTEN_FOG);
    }

    const ztVec4 clear(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    switch (clearMethod) {
    case ZTESKY_CLEAR_FAST:
        if (fast)
            ztClear(ZTCL_MSDEPTH, NULL);
        else
            ztClear(ZTCL_COLOR | ZTCL_DEPTH, &clear);
        return;
    case ZTESKY_CLEAR_PLAIN:
        ztClear(ZTCL_COLOR | ZTCL_DEPTH, &clear);
        return;
    case ZTESKY_CLEAR_SKY_ONLY:
        zt_beginDraw(chan, xyz, hpr);
        // Without the fast path only depth is cleared, so pixels that the sky and horizon miss
        // keep their former colour.
        ztClear(fast ? ZTCL_MSDEPTH : ZTCL_DEPTH, NULL);
        skyGSet->draw();
        horizonGSet->draw();
        zt_endDraw();
        break;
    case ZTESKY_CLEAR_SKY_OVER_COLOR:
        zt_beginDraw(chan, xyz, hpr);
        ztClear(fast ? (ZTCL_MSDEPTH | ZTCL_COLOR) : (ZTCL_COLOR | ZTCL_DEPTH), &clear);
        skyGSet->draw();
        horizonGSet->draw();
        zt_endDraw();
        break;
    case ZTESKY_CLEAR_FULL_TENT:
        zt_beginDraw(chan, xyz, hpr);
        if (fast) {
            ztClear(ZTCL_MSDEPTH, NULL);
            skyGSet->draw();
            horizonGSet->draw();
            groundGSet->draw();
        } else {
            // Where the tent leaves the view open (an eye below the
            // ground height, the ground then above it), the clear colour
            // shows, never an earlier frame.
            ztClear(ZTCL_COLOR | ZTCL_DEPTH, &clear);
            _ztDecal(0);
            // Every tent part passes the depth test, so later parts paint over earlier ones. The
            // comparison must go back to GL_LEQUAL before the scene is drawn.
            glDepthFunc(GL_ALWAYS);
            skyGSet->draw();
            horizonGSet->draw();
            groundGSet->draw();
            glDepthFunc(GL_LEQUAL);
        }
        zt_endDraw();
        break;
    default:
        ztClear(ZTCL_COLOR | ZTCL_DEPTH, &clear);
        break;
    }
    glColor3ub(255, 255, 255);
}

/* ---------------- the layered fog pass ---------------- */

int ztEarthSky::zt_fogPassMeans(ztChannel *chan, unsigned int *program)
{
    // Zeroed first, so every return except the program one leaves the caller with 0.
    if (program)
        *program = 0;
    unsigned int *userImage = NULL;
    if (userFogTex)
        userFogTex->getImage(&userImage, NULL, NULL, NULL, NULL);
    if (userImage == NULL && fogImage == NULL)
        return kPassNone;
    // The quantised elevations choose the r coordinate: without one there
    // is nothing to choose from. A texture of no height or no depth range
    // maps nothing.
    if (fogTexElevCount < 1 || fogTexElevsQ == NULL)
        return kPassNone;
    const float depth = fogTexFar - fogTexNear;
    // Written as negated comparisons so that NaN is refused too. A far value below near is
    // accepted; equal values are not, as zt_postDrawFog divides by the difference.
    if (!(fogTexTop > fogTexBottom) || !(depth > 0.0f || depth < 0.0f))
        return kPassNone;
    // The vertex program also gives the fog its colour, which the fixed
    // generation cannot: it comes first where the context runs one.
    const unsigned int p = zt::eskyFogProgram();
    if (p != 0) {
        if (program)
            *program = p;
        return kPassProgram;
    }
    if (_ztGetGfxType() & ZTGFX_POINT_LINE_TEXGEN)
        return kPassTexGen;
    const int id = chan->zt_getztId();
    // zt_draw can ask on every frame, so the noted ids limit the notice to one per channel.
    if (shared->notedChannels.search(id) < 0) {
        shared->notedChannels.append(id);
        ztNotify(ZT_NFY_NOTICE, ZT_NFY_PRINTONLY,
                 "ztEarthSky: the layered fog pass of channel %d needs vertex programs or texture "
                 "coordinates generated by distance from a line, which this graphics context "
                 "lacks; the channel is drawn in the ordinary fog.",
                 id);
    }
    return kPassNone;
}

void ztEarthSky::zt_postDrawFog(ztChannel *chan)
{
    unsigned int program = 0;
    const int means = zt_fogPassMeans(chan, &program);
    if (means == kPassNone)
        return;
    unsigned int *userImage = NULL;
    if (userFogTex)
        userFogTex->getImage(&userImage, NULL, NULL, NULL, NULL);
    const bool texGen = means == kPassTexGen;

    ztMatrix view;
    chan->nb_getOffsetViewMat(view);
    // The third column holds the world height of each eye axis, and e the eye's own height. GL's
    // eye y is the library's z and its z is minus the library's y, hence the order a, c, -b below.
    // A level eye at height 30 gives the plane (0, 1, 0, 30), so a point 10 below it evaluates to
    // 20.
    const float a = view[0][2], b = view[1][2], c = view[2][2], e = view[3][2];
    const float dz = e * (a * a + b * b + c * c);

    ztOverride(kFogPassTokens, 0);
    ztEnable(ZTEN_TEXTURE);
    ztEnable(ZTEN_LIGHTING);
    ztTransparency(ZTTR_BLEND_ALPHA);
    // The line runs through the eye along world up, so s is the horizontal distance from the eye
    // and t the world height.
    fogTexGen->setPoint(0, 0, 0, 0, a, c, -b);
    fogTexGen->setPlane(1, a, c, -b, dz);
    if (texGen) {
        fogTexGen->apply();
        printGLError(1);
    }
    (userImage ? userFogTex : fogTex)->apply();
    printGLError(2);
    fogTexEnv->apply();
    printGLError(3);
    // The fixed generation has no way to the fog's colour; the program
    // gives it.
    if (texGen)
        ztNotify(ZT_NFY_WARN, ZT_NFY_PRINTONLY, "glColorTable not supported [%d %s]\n", 1,
                 "ztEarthSky");
    fogMtl->apply();
    fogLModel->apply();
    // Locks the state set above, so that the scene's own states cannot replace it while ztDraw
    // redraws the geometry.
    ztOverride(kFogPassTokensAA, 1);
    ztAntialias(ZTAA_OFF);

    const int last = fogTexElevCount - 1;
    // Clamped to the elevations that have slices. With elevations 0, 100 and 200, an eye at 50
    // gets r = 1/3, midway between the first two slice centres at 1/6 and 1/2; an eye at 250 is
    // held at 200 and gets 5/6.
    float z = e;
    if (z < fogTexElevsQ[0])
        z = fogTexElevsQ[0];
    if (z > fogTexElevsQ[last])
        z = fogTexElevsQ[last];
    const float rz = _ztESkyChooseFogR(z, last, fogTexElevsQ);

    if (texGen) {
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // GL applies the later translation first: s becomes (distance - near) / (far - near). With
    // near 100 and far 1100, a distance of 600 gives 0.5. The r scale is 1, so rz arrives
    // unchanged.
    glScalef(1.0f / (fogTexFar - fogTexNear), 1.0f / (fogTexTop - fogTexBottom), 1.0f);
    glTranslatef(-fogTexNear, -fogTexBottom, rz);
    glMatrixMode(GL_MODELVIEW);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Blends only where the redrawn geometry matches the stored depth, so each visible surface is
    // fogged and hidden ones are not. The scene's depths must already be in the buffer.
    glDepthFunc(GL_EQUAL);
    if (texGen) {
        ztDraw();
    } else {
        float color[4] = {1, 1, 1, 1};
        if (groundFog)
            groundFog->getColor(&color[0], &color[1], &color[2]);
        const float plane[4] = {a, c, -b, dz};
        // Its scope must enclose ztDraw: the destructor restores the fixed pipeline at the closing
        // brace. The colour stays white without a ground fog.
        zt::EskyFogProgramUse use(program, plane, color);
        ztDraw();
    }
    glDepthFunc(GL_LEQUAL);
    if (texGen) {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
    // The texture matrix is reset so that later textured drawing is not scaled by the fog's
    // ranges, and the mode is left at modelview.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    ztTransparency(ZTTR_OFF);
    ztOverride(kFogPassTokensAA, 0);
}
