// The toolkit's frame loop: a scene of lit geodes (a chequered ground and
// a ring of pillars) seen by one channel in a pipe window, frame after
// frame at 60 Hz in phase FLOAT. The channel's APP callback moves the eye
// round the scene a little every frame. The last frame is saved as a
// run-length RGB image (the first argument, else frameloop.rgb in the
// current directory), and the mean interval between frames is printed.
#include <qv.h>
#include <zt.h>

#include <GL/gl.h>

#include <math.h>
#include <stdio.h>
#include <vector>

namespace {

const int kWidth = 480, kHeight = 320;
const int kFrames = 120;

// A block of `n` floats from the toolkit's heap, filled from `v`.
float *floats(const std::vector<float> &v)
{
    float *p = static_cast<float *>(ztMemory::malloc((unsigned int)(v.size() * sizeof(float))));
    for (size_t i = 0; i < v.size(); i++)
        p[i] = v[i];
    return p;
}

// A lit geometry state of one colour.
ztGeoState *litState(float r, float g, float b)
{
    ztMaterial *mtl = new ztMaterial;
    mtl->setColorMode(ZTMTL_BOTH, 0);
    mtl->setColor(ZTMTL_AMBIENT, r, g, b);
    mtl->setColor(ZTMTL_DIFFUSE, r, g, b);
    static ztLight *sun = NULL;
    if (sun == NULL) {
        sun = new ztLight;
        sun->setPos(-0.6f, -0.3f, 0.8f, 0.0f);
        sun->setColor(ZTLT_DIFFUSE, 1.0f, 0.95f, 0.85f);
    }
    ztLight *lights[ZT_MAX_LIGHTS] = {sun};
    ztGeoState *gs = new ztGeoState;
    gs->setMode(ZTSTATE_ENLIGHTING, 1);
    gs->setAttr(ZTSTATE_FRONTMTL, mtl);
    gs->setAttr(ZTSTATE_LIGHTS, lights);
    return gs;
}

// A geode of quads, each given by its four corners and its normal.
ztGeode *quads(const std::vector<float> &corners, const std::vector<float> &normals,
               ztGeoState *state)
{
    ztGeoSet *set = new ztGeoSet;
    set->setPrimType(ZTGS_QUADS);
    set->setNumPrims((int)(normals.size() / 3));
    set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, floats(corners), NULL);
    set->setAttr(ZTGS_NORMAL3, ZTGS_PER_PRIM, floats(normals), NULL);
    set->setGState(state);
    ztGeode *geode = ztNewGeode();
    ztAddGSet(geode, set);
    return geode;
}

// The ground: an 8 x 8 chequer of tiles in two geodes (one per colour).
void addGround(ztGroup *group)
{
    std::vector<float> corners[2], normals[2];
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++) {
            const float x = (float)i - 4, y = (float)j - 4;
            const int c = (i + j) % 2;
            corners[c].insert(corners[c].end(),
                              {x, y, 0, x + 1, y, 0, x + 1, y + 1, 0, x, y + 1, 0});
            normals[c].insert(normals[c].end(), {0, 0, 1});
        }
    ztAddChild(group, (ztNode *)quads(corners[0], normals[0], litState(0.3f, 0.55f, 0.25f)));
    ztAddChild(group, (ztNode *)quads(corners[1], normals[1], litState(0.45f, 0.7f, 0.35f)));
}

// A pillar: the four sides and the top of a box on the ground.
ztGeode *pillar(float x, float y, float h, ztGeoState *state)
{
    const float s = 0.3f;
    const float x0 = x - s, x1 = x + s, y0 = y - s, y1 = y + s;
    return quads({x0, y0, 0, x1, y0, 0, x1, y0, h, x0, y0, h,   // front
                  x1, y0, 0, x1, y1, 0, x1, y1, h, x1, y0, h,   // right
                  x1, y1, 0, x0, y1, 0, x0, y1, h, x1, y1, h,   // back
                  x0, y1, 0, x0, y0, 0, x0, y0, h, x0, y1, h,   // left
                  x0, y0, h, x1, y0, h, x1, y1, h, x0, y1, h},  // top
                 {0, -1, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1}, state);
}

// The APP callback: the eye a little further round, then the default
// application traversal.
void circle(ztChannel *chan, void *)
{
    const float a = 0.01f * (float)ztGetFrameCount() + 0.6f;
    ztVec3 xyz(-9.0f * sinf(a), -9.0f * cosf(a), 3.5f);
    ztVec3 hpr(-a * 180.0f / (float)M_PI, -18.0f, 0.0f);
    ztChanView(chan, &xyz, &hpr);
    ztApp();
}

// Writes the back buffer as a run-length RGB image; 0 on success.
int saveScreenshot(const char *path)
{
    std::vector<unsigned char> pixels((size_t)kWidth * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    image_t *image = iopen(path, "w", IMG_RLE(1), 3, kWidth, kHeight, 3);
    if (image == NULL)
        return -1;
    isetname(image, "Zentro frame loop");
    std::vector<unsigned short> row(kWidth);
    int ok = 0;
    for (int y = 0; y < kHeight; y++)
        for (int z = 0; z < 3; z++) {
            for (int x = 0; x < kWidth; x++)
                row[x] = pixels[((size_t)y * kWidth + x) * 3 + z];
            if (putrow(image, row.data(), y, z) != kWidth)
                ok = -1;
        }
    return iclose(image) != 0 ? -1 : ok;
}

} // namespace

int main(int argc, char **argv)
{
    const char *output = argc > 1 ? argv[1] : "frameloop.rgb";
    if (ztInit() != 1 || ztConfig() != 1)
        return 1;
    ztPhase(ZTPHASE_FLOAT);
    ztFrameRate(60.0f);

    ztPipe *pipe = ztGetPipe(0);
    ztPipeWindow *pwin = ztNewPWin(pipe);
    ztPWinName(pwin, "Zentro frame loop");
    ztPWinOriginSize(pwin, 0, 0, kWidth, kHeight);
    ztConfigPWin(pwin);

    ztScene *scene = ztNewScene();
    ztGroup *world = ztNewGroup();
    addGround(world);
    ztGeoState *stone = litState(0.75f, 0.6f, 0.45f);
    for (int i = 0; i < 8; i++) {
        const float a = (float)i * (float)M_PI / 4.0f;
        ztAddChild(world, (ztNode *)pillar(2.6f * cosf(a), 2.6f * sinf(a), 1.0f + 0.25f * i, stone));
    }
    ztAddChild((ztGroup *)scene, (ztNode *)world);

    ztChannel *chan = ztNewChan(pipe);
    ztAddChan(pwin, chan);
    ztChanScene(chan, scene);
    ztChanNearFar(chan, 0.5f, 60.0f);
    ztChanFOV(chan, 60.0f, -1.0f);
    ztChanTravFunc(chan, ZTTRAV_APP, circle);

    double first = 0.0, last = 0.0;
    for (int i = 0; i < kFrames; i++) {
        ztFrame();
        last = ztGetTime();
        if (i == 0)
            first = last;
    }
    if (!ztIsPWinOpen(pwin)) {
        fprintf(stderr, "frameloop: the window did not open\n");
        return 1;
    }
    if (saveScreenshot(output) != 0) {
        fprintf(stderr, "frameloop: could not write %s\n", output);
        return 1;
    }
    const GLenum error = glGetError();
    printf("frameloop: %d frames, %.2f ms apart on average; the last one is in %s\n", kFrames,
           (last - first) * 1000.0 / (kFrames - 1), output);
    if (error != GL_NO_ERROR)
        fprintf(stderr, "frameloop: OpenGL error 0x%x\n", error);
    return error == GL_NO_ERROR ? 0 : 1;
}
