// What the earth/sky sources share: the storage every copy of an
// earth/sky shares, and the resizing of its arrays.
#ifndef ZT_CHANNEL_ESKY_H
#define ZT_CHANNEL_ESKY_H

#include <ztEarthSky.h>
#include <ztGeoState.h>
#include <ztValueList.h>

#include <stddef.h>

// Shared by every copy of an earth/sky; the last copy frees it. The
// arrays are reference-counted blocks this earth/sky holds one reference
// on; the copies' fields point into them.
struct _ztESkyShared {
    int copies = 1;
    ztGeoState *tentGState = NULL;
    ztFog *fogRefs[3] = {}; // the ground, distant and cloud fogs referenced
    void *densities = NULL;
    void *densityElevs = NULL;
    void *fogTexElevs = NULL;
    void *fogTexElevsQ = NULL;
    void *colorTable = NULL;
    void *secantTable = NULL;
    void *fogImage = NULL;
    // Channels told that their layered fog pass cannot be drawn here.
    _ztIntList notedChannels{1};
};

namespace zt {

// Update codes: each copies one group of fields to another buffer's copy.
enum {
    ESKY_UPDATE_HORIZON_ANGLE = 50,
    ESKY_UPDATE_GROUND_HEIGHT = 51,
    ESKY_UPDATE_MODES = 52,         // clear method, under-cloud mode
    ESKY_UPDATE_SKY_COLORS = 53,    // zenith, low sky
    ESKY_UPDATE_HORIZON_COLOR = 54,
    ESKY_UPDATE_GROUND_COLORS = 55, // below the eye, at the edge
    ESKY_UPDATE_CLEAR_COLOR = 56,
    ESKY_UPDATE_CLOUD_COLORS = 57,
    ESKY_UPDATE_LAYERS = 59,        // layer flags and heights
    ESKY_UPDATE_FOGS = 60,
    ESKY_UPDATE_FOG_TEXTURE = 62,
};

// The opaque range a fog was given (without its offset).
inline float eskyOpaqueRange(const ztFog *fog)
{
    float onset, opaque;
    fog->getRange(&onset, &opaque);
    return opaque;
}

// Resizes one of the shared arrays to n elements of `size` bytes (freed
// for 0), keeping its contents; false, with a warning of `who` when too
// large, when it cannot be had.
bool eskyResize(void *&array, size_t n, size_t size, const char *who);

// The vertex program of the layered fog pass in the current context,
// made there on first use: 0 where the context runs no vertex programs
// (or its name space cannot be told).
unsigned int eskyFogProgram();

// While it lives, the fog pass's program is in use, with the plane of
// world heights in eye coordinates (world up, and the eye's height
// scaled by up's squared length) and the fog colour; the texture
// environment takes the colour from the program and the opacity from the
// texel. Its end puts the fixed pipeline and the environment back.
class EskyFogProgramUse {
public:
    EskyFogProgramUse(unsigned int program, const float plane[4], const float color[4]);
    ~EskyFogProgramUse();
    EskyFogProgramUse(const EskyFogProgramUse &) = delete;
    EskyFogProgramUse &operator=(const EskyFogProgramUse &) = delete;
    static const int kEnvCount = 11;

private:
    int saved[kEnvCount];
};
} // namespace zt

#endif
