// The toolkit drawing on its own: a window, a lit landscape and tower of
// triangle strips and a row of textured panels, each set with its
// geometry state, recorded once into a display list and replayed frame
// after frame. The landscape is drawn from a compiled GL list, the tower
// at once, the panels through vertex arrays; their texture is an RGB image
// file the program writes and reads back. The last frame is saved as a
// run-length RGB image (the first argument, else drawing.rgb in the
// current directory); the texture image goes beside it.
#include <qv.h>

#include <GL/gl.h>

#include <math.h>
#include <stdio.h>
#include <string>
#include <vector>

namespace {

const int kWidth = 480, kHeight = 320;
const int kFrames = 3;

// A height field of rolling hills: nx x nz vertices as nz - 1 strips.
struct Hills {
    std::vector<float> coords, normals;
    std::vector<int> lengths;
    ztGeoSet *set;

    Hills(int nx, int nz, float width, float depth)
    {
        auto height = [](float x, float z) {
            return 0.45f * sinf(0.9f * x) * cosf(0.7f * z) + 0.15f * sinf(2.3f * x + z);
        };
        for (int j = 0; j + 1 < nz; j++) {
            for (int i = 0; i < nx; i++) {
                for (int k = 1; k >= 0; k--) {
                    const float x = width * ((float)i / (nx - 1) - 0.5f);
                    const float z = -depth * (float)(j + k) / (nz - 1);
                    const float e = 0.01f;
                    const float y = height(x, z);
                    // The normal from the slopes of the field.
                    float n[3] = {-(height(x + e, z) - y) / e, 1.0f, -(height(x, z + e) - y) / e};
                    const float l = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    coords.insert(coords.end(), {x, y, z});
                    normals.insert(normals.end(), {n[0] / l, n[1] / l, n[2] / l});
                }
            }
            lengths.push_back(2 * nx);
        }
        static float green[4] = {0.35f, 0.62f, 0.25f, 1.0f};
        set = ztNewGSet(NULL);
        set->setPrimType(ZTGS_TRISTRIPS);
        set->setNumPrims((int)lengths.size());
        set->setPrimLengths(lengths.data());
        set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords.data(), NULL);
        set->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, normals.data(), NULL);
        set->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, green, NULL);
        // Drawn from a GL list compiled on its first draw.
        set->setDrawMode(ZTGS_DRAW_COMPILE, 1);
    }
};

// A column of coloured rings around a vertical axis: one strip per ring,
// colour and normal per vertex.
struct Tower {
    std::vector<float> coords, normals, colors;
    std::vector<int> lengths;
    ztGeoSet *set;

    Tower(float cx, float cz, float radius, int rings, int sides)
    {
        for (int r = 0; r < rings; r++) {
            const float y0 = 0.3f * r, y1 = y0 + 0.3f;
            const float shade = 0.55f + 0.45f * (float)r / rings;
            for (int s = 0; s <= sides; s++) {
                const float a = 6.2831853f * s / sides;
                const float c = cosf(a), sn = sinf(a);
                for (float y : {y0, y1}) {
                    coords.insert(coords.end(), {cx + radius * c, y, cz + radius * sn});
                    normals.insert(normals.end(), {c, 0.0f, sn});
                    colors.insert(colors.end(), {shade, 0.45f * shade, 0.3f, 1.0f});
                }
            }
            lengths.push_back(2 * (sides + 1));
        }
        set = ztNewGSet(NULL);
        set->setPrimType(ZTGS_TRISTRIPS);
        set->setNumPrims(rings);
        set->setPrimLengths(lengths.data());
        set->setAttr(ZTGS_COORD3, ZTGS_PER_VERTEX, coords.data(), NULL);
        set->setAttr(ZTGS_NORMAL3, ZTGS_PER_VERTEX, normals.data(), NULL);
        set->setAttr(ZTGS_COLOR4, ZTGS_PER_VERTEX, colors.data(), NULL);
    }
};

// Panels standing on the hills, facing the viewer: four vertices each,
// packed as texture coordinate and coordinate (format 1).
struct Panels {
    std::vector<float> packed;
    ztGeoSet *set;

    explicit Panels(const float (*spots)[3], int count)
    {
        // Texture coordinate, then the corner's offset from the foot.
        static const float corners[4][4] = {{0, 0, -0.7f, 0.0f}, {1, 0, 0.7f, 0.0f},
                                            {1, 1, 0.7f, 1.0f}, {0, 1, -0.7f, 1.0f}};
        for (int p = 0; p < count; p++) {
            const float *at = spots[p];
            for (const float *c : corners)
                packed.insert(packed.end(), {c[0], c[1], at[0] + c[2], at[1] + c[3], at[2]});
        }
        static float white[4] = {1, 1, 1, 1};
        set = ztNewGSet(NULL);
        set->setPrimType(ZTGS_QUADS);
        set->setNumPrims(count);
        set->setAttr(ZTGS_COLOR4, ZTGS_OVERALL, white, NULL);
        set->setAttr(ZTGS_TEXCOORD2, ZTGS_PER_VERTEX, packed.data(), NULL);
        set->setAttr(ZTGS_PACKED, 1, packed.data(), NULL);
        set->setDrawMode(ZTGS_DRAW_PACKED, 1);
    }
};

// Writes w x h RGB pixels, rows bottom up, as a run-length RGB image
// file; 0 on success.
int writeImage(const char *path, const char *name, const unsigned char *pixels, int w, int h)
{
    image_t *image = iopen(path, "w", IMG_RLE(1), 3, w, h, 3);
    if (image == NULL)
        return -1;
    isetname(image, name);
    std::vector<unsigned short> row(w);
    int ok = 0;
    for (int y = 0; y < h; y++) {
        for (int z = 0; z < 3; z++) {
            for (int x = 0; x < w; x++)
                row[x] = pixels[((size_t)y * w + x) * 3 + z];
            if (putrow(image, row.data(), y, z) != w)
                ok = -1;
        }
    }
    if (iclose(image) != 0)
        ok = -1;
    return ok;
}

// The panels' picture: a checkerboard under a sunset gradient, framed.
int writeTexture(const char *path)
{
    const int w = 64, h = 64;
    std::vector<unsigned char> pixels((size_t)w * h * 3);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            unsigned char *p = &pixels[((size_t)y * w + x) * 3];
            const bool frame = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
            const bool dark = ((x / 8) + (y / 8)) % 2 == 0;
            p[0] = frame ? 40 : (unsigned char)(dark ? 150 + y : 255);
            p[1] = frame ? 60 : (unsigned char)(dark ? 40 + 2 * y : 230 - y);
            p[2] = frame ? 140 : (unsigned char)(dark ? 60 : 120 + y);
        }
    }
    return writeImage(path, "Zentro panel", pixels.data(), w, h);
}

// Writes the back buffer as an RGB image file; 0 on success.
int saveScreenshot(const char *path)
{
    std::vector<unsigned char> pixels((size_t)kWidth * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return writeImage(path, "Zentro drawing", pixels.data(), kWidth, kHeight);
}

} // namespace

int main(int argc, char **argv)
{
    const char *output = argc > 1 ? argv[1] : "drawing.rgb";
    qvInit();
    ztInitClock(0.0);

    ztWindow *win = ztNewWin(NULL);
    win->setName("Zentro drawing");
    win->setOriginSize(0, 0, kWidth, kHeight);
    win->open();
    if (!ztIsWinOpen(win)) {
        fprintf(stderr, "drawing: no window could be opened\n");
        return 1;
    }
    ztInitGfx();

    // The light of the sun and the geometry states.
    ztLight *sun = new ztLight;
    sun->setPos(-0.4f, 0.8f, 0.5f, 0.0f);
    sun->setColor(ZTLT_DIFFUSE, 1.0f, 0.95f, 0.85f);
    ztLight *lights[ZT_MAX_LIGHTS] = {sun};
    ztGeoState *lit = new ztGeoState;
    lit->setMode(ZTSTATE_ENLIGHTING, 1);
    lit->setAttr(ZTSTATE_LIGHTS, lights);

    Hills hills(48, 24, 12.0f, 14.0f);
    Tower tower(2.2f, -8.0f, 0.45f, 6, 24);
    hills.set->setGState(lit);
    tower.set->setGState(lit);

    // The panels' texture: an image file written here and read back.
    std::string texturePath = output;
    if (texturePath.size() > 4 && texturePath.compare(texturePath.size() - 4, 4, ".rgb") == 0)
        texturePath.resize(texturePath.size() - 4);
    texturePath += "-panel.rgb";
    ztTexture *picture = new ztTexture;
    if (writeTexture(texturePath.c_str()) != 0 || !picture->loadFile(texturePath.c_str())) {
        fprintf(stderr, "drawing: could not make the texture %s\n", texturePath.c_str());
        return 1;
    }
    ztGeoState *textured = new ztGeoState;
    textured->setMode(ZTSTATE_ENTEXTURE, 1);
    textured->setAttr(ZTSTATE_TEXTURE, picture);
    textured->setAttr(ZTSTATE_TEXENV, ztNewTEnv(NULL));
    const float spots[][3] = {{-2.1f, 0.2f, -5.6f}, {-0.5f, 0.3f, -7.2f}, {0.8f, 0.3f, -9.6f}};
    Panels panels(spots, 3);
    panels.set->setGState(textured);

    // The view: 55 degrees wide, the window's shape, from above the hills.
    ztFrustum *view = new ztFrustum;
    view->makeSimple(55.0f);
    view->setAspect(ZTFRUST_ASPECT_SETS_HEIGHT, (float)kWidth / kHeight);
    view->setNearFar(0.5f, 50.0f);

    // Everything is recorded once; each frame replays the list.
    ztDispList *frame = new ztDispList(ZTDL_FLAT, 1024);
    frame->open();
    const ztVec4 sky(0.55f, 0.7f, 0.9f, 1.0f);
    ztClear(ZTCL_COLOR | ZTCL_DEPTH, &sky);
    view->apply();
    ztPushMatrix();
    ztRotate(0, 24.0f);
    ztTranslate(0.0f, -2.8f, 0.0f);
    hills.set->draw();
    tower.set->draw();
    panels.set->draw();
    ztPopMatrix();
    ztDispList::close();

    double start = ztGetTime();
    for (int i = 0; i < kFrames; i++) {
        frame->draw();
        if (i == kFrames - 1 && saveScreenshot(output) != 0) {
            fprintf(stderr, "drawing: could not write %s\n", output);
            return 1;
        }
        win->swapBuffers();
    }
    printf("drawing: %d frames of %d recorded tokens in %.1f ms; the last one is in %s\n",
           kFrames, frame->writeCount, (ztGetTime() - start) * 1000.0, output);

    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        fprintf(stderr, "drawing: OpenGL error 0x%x\n", error);

    delete frame;
    delete view;
    // The sets hold their geometry states, and they their light, texture
    // and texture environment: deleting the sets releases them all.
    ztMemory::checkDelete(hills.set);
    ztMemory::checkDelete(tower.set);
    ztMemory::checkDelete(panels.set);
    delete win;
    return error == GL_NO_ERROR ? 0 : 1;
}
