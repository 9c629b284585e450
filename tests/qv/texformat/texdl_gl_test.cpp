// Texture commands recorded into display lists: their cells, and a replay
// that binds and draws what the same calls do at once.
#include "texfixture.h"

#include <ztDispList.h>
#include <ztMemory.h>

#include <cstring>
#include <vector>

using namespace textest;

namespace {

class TexDList : public TexGLTest {
protected:
    ztTexture *pattern(int w, int h, unsigned seed)
    {
        ztTexture *t = texOf(texelsOf(imgtest::makeRaw((unsigned)w, (unsigned)h, 3, 1, seed)));
        t->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
        nearest(t);
        return t;
    }
    // The opcodes of a list's tokens, with the cells of each.
    static std::vector<std::vector<DLElt>> tokens(ztDispList *dl)
    {
        std::vector<std::vector<DLElt>> out;
        for (const DLElt *c = dl->headChunk->cells; c < dl->writePos;) {
            const int n = ztDispList::qv_tokenLength(c);
            if (c->i != DL_SKIPWORDS)
                out.emplace_back(c, c + n);
            c += n;
        }
        return out;
    }
    static std::vector<int> opcodes(ztDispList *dl)
    {
        std::vector<int> ops;
        for (const auto &t : tokens(dl))
            ops.push_back(t[0].i);
        return ops;
    }
};

// Draws the left or the right half of the window.
void half(void *data)
{
    const float x0 = *(const int *)data ? 0.0f : -1.0f;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, -1);
    glTexCoord2f(1, 0);
    glVertex2f(x0 + 1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(x0 + 1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(x0, 1);
    glEnd();
}

} // namespace

TEST_F(TexDList, ARecordedTextureReplaysAsAppliedAtOnce)
{
    ztTexture *a = pattern(4, 8, 1), *b = pattern(8, 2, 2), *c = pattern(2, 2, 3);
    const int left = 0, right = 1;
    // Texels b loads over a region of its own (b has the subload format).
    const unsigned char patch[3 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90,
                                            15, 25, 35, 45, 55, 65, 75, 85, 95};
    // The same calls at once and recorded: a on the left, b (after a load
    // of c, which binds c, and its own load and subload) on the right.
    auto calls = [&](bool recorded) {
        a->apply();
        if (recorded)
            ztDispList::callback(half, sizeof left, (void *)&left);
        else
            half((void *)&left);
        c->load();
        b->setFormat(ZTTEX_SUBLOAD_FORMAT, 1);
        b->load();
        b->subload(ZTTEX_SRC_IMAGE, (unsigned int *)patch, 1, 0, 3, 5, 1, 2, 1);
        b->apply();
        if (recorded)
            ztDispList::callback(half, sizeof right, (void *)&right);
        else
            half((void *)&right);
        c->load();
        b->apply(); // c was loaded, so b is bound again
    };
    glClear(GL_COLOR_BUFFER_BIT);
    calls(false);
    const std::vector<zttest::Rgba> atOnce = readAll();

    // A fresh texture state: every texture formats again at its replay.
    ztTexture *a2 = pattern(4, 8, 1), *b2 = pattern(8, 2, 2), *c2 = pattern(2, 2, 3);
    std::swap(a, a2);
    std::swap(b, b2);
    std::swap(c, c2);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
    dl->open();
    calls(true);
    ztDispList::close();
    EXPECT_EQ(a->isFormatted(), 0);
    const std::vector<int> want = {DL_APPLYTEX, DL_CALLBACK, DL_FILL_TEX, DL_FILL_TEX,
                                   DL_FILL_TEX, DL_APPLYTEX, DL_CALLBACK, DL_FILL_TEX,
                                   DL_APPLYTEX};
    EXPECT_EQ(opcodes(dl), want);
    glClear(GL_COLOR_BUFFER_BIT);
    dl->draw();
    EXPECT_TRUE(samePixels(readAll(), atOnce));
    EXPECT_EQ(boundName(), b->getGLHandle());
    EXPECT_EQ(ztGetCurTex(), b);
    EXPECT_EQ(a->isFormatted(), 1);
    // Replayed again: the same picture.
    glClear(GL_COLOR_BUFFER_BIT);
    dl->draw();
    EXPECT_TRUE(samePixels(readAll(), atOnce));
    EXPECT_NO_GL_ERROR("replay");
    qvDelete(dl);
}

TEST_F(TexDList, CommandsWriteTheirCells)
{
    ztTexture *t = pattern(8, 8, 4);
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
    dl->open();
    t->apply();
    t->apply(); // the shadow holds t: an ORFLAG of the texture token
    t->loadLevel(2);
    t->apply(); // the load bound t anew: recorded in full
    t->format();
    t->applyMinLOD(0.5f);
    t->applyMaxLOD(2.5f);
    unsigned int img[4] = {};
    t->subloadLevel(ZTTEX_SRC_IMAGE, img, 1, 2, 3, 4, 5, 6, 7, 1);
    t->idle();
    ztDispList::close();
    const auto toks = tokens(dl);
    const std::vector<int> want = {DL_APPLYTEX,          DL_ORFLAG,   DL_FILL_TEX,
                                   DL_APPLYTEX,          DL_FORMAT_TEX, DL_APPLY_TEX_MIN_LOD,
                                   DL_APPLY_TEX_MAX_LOD, DL_FILL_TEX, DL_IDLETEX};
    ASSERT_EQ(opcodes(dl), want);
    EXPECT_EQ(toks[1][1].u64, ZTSTATE_TEXTURE);
    // FILL_TEX: the texture, then 13 cells: load, GL id, dirty unknown,
    // source, image, source origin, row width, destination origin, size,
    // level.
    const auto &fill = toks[2];
    ASSERT_EQ(fill.size(), 15u);
    EXPECT_EQ(fill[1].p, t);
    const int load[] = {1, t->glId, -1, 0};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(fill[2 + i].i, load[i]) << "cell " << i;
    EXPECT_EQ(fill[6].p, t->image);
    const int rest[] = {0, 0, -1, 0, 0, -1, -1, 2};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(fill[7 + i].i, rest[i]) << "cell " << i;
    EXPECT_EQ(toks[4][1].p, t);
    EXPECT_EQ(toks[5][2].f, 0.5f);
    EXPECT_EQ(toks[6][2].f, 2.5f);
    EXPECT_EQ(toks[8][1].p, t);
    const auto &sub = toks[7];
    EXPECT_EQ(sub[2].i, 0);  // not a load
    EXPECT_EQ(sub[3].i, -1); // the GL id of the texture loaded into
    EXPECT_EQ(sub[6].p, img);
    const int region[] = {1, 2, 3, 4, 5, 6, 7, 1};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(sub[7 + i].i, region[i]) << "cell " << i;

    // Replayed: formatted, idled, the LOD range in the texture.
    dl->draw();
    EXPECT_EQ(t->isFormatted(), 1);
    const GLuint name = (GLuint)t->getGLHandle();
    EXPECT_EQ(texParam(name, GL_TEXTURE_PRIORITY), 0.0f);
    EXPECT_EQ(texParam(name, GL_TEXTURE_MIN_LOD), 0.5f);
    EXPECT_EQ(texParam(name, GL_TEXTURE_MAX_LOD), 2.5f);
    EXPECT_NO_GL_ERROR("replay");
    qvDelete(dl);
}

TEST_F(TexDList, RecordedGeometryStatesBindTheirTextures)
{
    ztTexture *a = pattern(4, 8, 5), *b = pattern(8, 2, 6);
    ztGeoState *ga = new ztGeoState, *gb = new ztGeoState;
    ga->setAttr(ZTSTATE_TEXTURE, a);
    gb->setAttr(ZTSTATE_TEXTURE, b);
    const int left = 0, right = 1;
    auto calls = [&](bool recorded) {
        for (int i = 0; i < 2; i++) {
            (i == 0 ? ga : gb)->apply();
            const int *side = i == 0 ? &left : &right;
            if (recorded)
                ztDispList::callback(half, sizeof *side, (void *)side);
            else
                half((void *)side);
        }
    };
    glClear(GL_COLOR_BUFFER_BIT);
    calls(false);
    const std::vector<zttest::Rgba> atOnce = readAll();
    ztFlushState();
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 256);
    dl->open();
    calls(true);
    ztDispList::close();
    glClear(GL_COLOR_BUFFER_BIT);
    dl->draw();
    EXPECT_TRUE(samePixels(readAll(), atOnce));
    EXPECT_EQ(boundName(), b->getGLHandle());
    EXPECT_NO_GL_ERROR("recorded geometry states");
    qvDelete(dl);
    qvDelete(ga);
    qvDelete(gb);
}
