// The toolkit drawing on its own: a window, a lit landscape of triangle
// strips and a row of textured panels, each set with its geometry state,
// recorded once into a display list and replayed frame after frame. The
// last frame is saved as a run-length RGB image (the first argument, else
// drawing.rgb in the current directory).
#include <qv.h>

#include <GL/gl.h>

#include <math.h>
#include <stdio.h>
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

// Writes the back buffer as an RGB image file; 0 on success.
int saveScreenshot(const char *path)
{
    std::vector<unsigned char> pixels((size_t)kWidth * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    image_t *image = iopen(path, "w", IMG_RLE(1), 3, kWidth, kHeight, 3);
    if (image == NULL)
        return -1;
    isetname(image, "Zentro drawing");
    std::vector<unsigned short> row(kWidth);
    int ok = 0;
    // Rows bottom up, as OpenGL reads them and the file keeps them.
    for (int y = 0; y < kHeight; y++) {
        for (int z = 0; z < 3; z++) {
            for (int x = 0; x < kWidth; x++)
                row[x] = pixels[((size_t)y * kWidth + x) * 3 + z];
            if (putrow(image, row.data(), y, z) != kWidth)
                ok = -1;
        }
    }
    if (iclose(image) != 0)
        ok = -1;
    return ok;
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
    // The sets hold their geometry state, and it its light: deleting the
    // sets releases them all.
    ztMemory::checkDelete(hills.set);
    ztMemory::checkDelete(tower.set);
    delete win;
    return error == GL_NO_ERROR ? 0 : 1;
}
