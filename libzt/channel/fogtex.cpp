// The layered fog texture of an earth/sky: a vertical density profile
// integrated along lines of sight, one slice per eye elevation.
#include <ztEarthSky.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include "channel/esky.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <math.h>
#include <string.h>

#include <vector>

namespace {

const int kSide = 256;          // texels along s and t
const int kDefaultMaxDepth = 2048; // slices when no context can be asked

// The depth a 3-D texture may have: the current context's limit, else
// the usual one.
int maxDepth()
{
    GLint side = 0;
    if (glXGetCurrentContext())
        glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &side);
    return side > 0 ? side : kDefaultMaxDepth;
}

// A texel from an optical depth: 0 to 255, NaN as 0.
uint8_t texel(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return (uint8_t)v;
}

} // namespace

float _ztESkyIntegrate(float z0, float z1, const float layer[2], const float dens[2], float scale)
{
    if (layer[0] == layer[1])
        return 0.0f;
    const float lo = z0 < z1 ? z0 : z1;
    const float hi = z0 < z1 ? z1 : z0;
    if (hi <= layer[0] || lo >= layer[1])
        return 0.0f;
    const float a = lo > layer[0] ? lo : layer[0];
    const float b = hi < layer[1] ? hi : layer[1];
    const float mid = (a + b) * 0.5f;
    const float d = dens[0] + (mid - layer[0]) / (layer[1] - layer[0]) * (dens[1] - dens[0]);
    return d * (b - a) * scale;
}

// Slice i holds the fog seen from elevation i, its middle at r = (i +
// 0.5) * step: between two elevations r runs from the middle of one slice
// to the middle of the next, so the texture's filtering blends the two
// slices by the eye's place between their elevations; below the first
// and above the last it stays at the middle of the first and last.
float _ztESkyChooseFogR(float z, int n, const float *elev)
{
    const float step = 1.0f / (float)(n + 1);
    for (int i = 0; i < n; i++)
        if (elev[i] <= z && z < elev[i + 1])
            return step * ((float)i + 0.5f + (z - elev[i]) / (elev[i + 1] - elev[i]));
    if (z < elev[0])
        return step / 2.0f;
    if (z >= elev[n])
        return 1.0f - step / 2.0f;
    return 0.0f;
}

void ztEarthSky::nb_makeFogTexture()
{
    static const char who[] = "ztESkyMakeFogTexture";
    if (!(fogTexTop > fogTexBottom)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE,
                 "%s() Fog texture top %g is not above its bottom %g: nothing is built.", who,
                 (double)fogTexTop, (double)fogTexBottom);
        return;
    }
    // Elevations to the floor of their step cells.
    auto quantiseElevations = [&](float step) {
        for (int k = 0; k < fogTexElevCount; k++)
            fogTexElevsQ[k] =
                fogTexBottom + truncf((fogTexElevs[k] - fogTexBottom) / step) * step;
    };

    unsigned int *userImage = NULL;
    int userT = 0;
    if (userFogTex)
        userFogTex->getImage(&userImage, NULL, NULL, &userT, NULL);
    if (userImage && userT > 0) {
        quantiseElevations((fogTexTop - fogTexBottom) / (float)userT);
        zt_addUpdate(zt::ESKY_UPDATE_FOG_TEXTURE);
        return;
    }

    const int s = kSide, t = kSide;
    int r = fogTexElevCount;
    const int cap = maxDepth();
    if (r > cap) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "%s() %d fog texture elevations; a 3-D texture holds %d: the rest are left out.",
                 who, r, cap);
        r = cap;
    }
    const float step = (fogTexTop - fogTexBottom) / (float)t;

    // Secant factors of the lines of sight: row j holds a height
    // difference of (j + 0.5) steps, column i a horizontal distance.
    const size_t secantBytes = (size_t)s * t * sizeof(float);
    if (secantBytes != secantTableSize || shared->secantTable == NULL) {
        if (!zt::eskyResize(shared->secantTable, (size_t)s * t, sizeof(float), who))
            return;
        secantTableSize = secantBytes;
    }
    secantTable = static_cast<float *>(shared->secantTable);
    for (int j = 0; j < t; j++) {
        const float hj = ((float)j + 0.5f) * step;
        for (int i = 0; i < s; i++) {
            const float xi = fogTexNear + (float)i * (fogTexFar - fogTexNear) / (float)s;
            secantTable[j * s + i] = (float)(1.0 / cos(atan((double)xi / (double)hj)));
        }
    }

    // The texels: a block of its own, which the texture holds too.
    const size_t imageBytes = (size_t)s * t * (size_t)r;
    if (imageBytes != fogImageSize || shared->fogImage == NULL) {
        void *image = NULL;
        if (imageBytes > 0) {
            image = ztMemory::malloc((unsigned int)imageBytes, NULL);
            if (image == NULL)
                return;
            ztMemory::ref(image);
        }
        fogTex->setImage(static_cast<unsigned int *>(image), 1, s, t, r);
        ztMemory::unrefDelete(shared->fogImage);
        shared->fogImage = image;
        fogImageSize = imageBytes;
    }
    fogImage = static_cast<uint8_t *>(shared->fogImage);

    // The density profile: the application's, else one from the layers.
    std::vector<float> P, D;
    if (densityElevs && densityCount > 0) {
        P.assign(densityElevs, densityElevs + densityCount);
        D.assign(densities, densities + densityCount);
    } else {
        const float dDistant = distantFog ? 1.0f / zt::eskyOpaqueRange(distantFog) : 0.000001f;
        const float dCloud = cloudFog ? 1.0f / zt::eskyOpaqueRange(cloudFog) : 0.01f;
        if (groundFog) {
            const float dGround = 1.0f / zt::eskyOpaqueRange(groundFog);
            const float h0 = groundFogFull == -1.0f ? 0.75f * groundFogTop : groundFogFull;
            P.insert(P.end(), {profileBase, h0, groundFogTop});
            D.insert(D.end(), {dGround, dGround, dDistant});
        } else {
            P.push_back(profileBase);
            D.push_back(0.000001f);
        }
        if ((layerFlags & ZTESKY_F_CLOUDS) && cloudBottom < cloudTop) {
            if ((layerFlags & ZTESKY_F_LOWER_BLEND) && lowerBlendBottom < cloudBottom) {
                P.push_back(lowerBlendBottom);
                D.push_back(dDistant);
            }
            P.insert(P.end(), {cloudBottom, cloudTop});
            D.insert(D.end(), {dCloud, dCloud});
            if ((layerFlags & ZTESKY_F_UPPER_BLEND) && upperBlendTop > cloudTop) {
                P.push_back(upperBlendTop);
                D.push_back(dDistant);
            }
        }
        P.push_back(atmosphereTop);
        D.push_back(dDistant);
    }
    // Profile heights to the middle of their step cells.
    for (float &p : P)
        p = fogTexBottom + (truncf((p - fogTexBottom) / step) + 0.5f) * step;
    quantiseElevations(step);

    const int segments = (int)P.size() - 1;
    for (int k = 0; k < r; k++) {
        const float q = fogTexElevsQ[k];
        for (int j = 0; j < t; j++) {
            const float zj = fogTexBottom + ((float)j + 0.5f) * step;
            float sum = 0.0f;
            for (int m = 0; m < segments; m++)
                sum += _ztESkyIntegrate(q, zj, &P[(size_t)m], &D[(size_t)m], 1.0f);
            float rowF = fabsf(q - zj) / step;
            const int row = rowF < (float)(t - 1) ? (int)rowF : t - 1;
            const float *sec = secantTable + (size_t)row * s;
            uint8_t *out = fogImage + (size_t)k * s * t + (size_t)j * s;
            for (int i = 0; i < s; i++)
                out[i] = texel(sum * sec[i] * 255.0f);
        }
    }
    fogTex->setImage(reinterpret_cast<unsigned int *>(fogImage), 1, s, t, r);
    zt_addUpdate(zt::ESKY_UPDATE_FOG_TEXTURE);
}
