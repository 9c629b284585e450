// Texture files into and out of a texture, through its setters and
// getters: names, images, formats, mipmap levels, image lists, and a
// texture left as it was when a file fails.
#include "imagetest.h"
#include "support/notifycapture.h"
#include "texture/texfiles.h"
#include "qv/texture/featurebits.h"

#include <qvInit.h>
#include <ztTexture.h>
#include <ztNotify.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace imgtest;
using zttest::NotifyCapture;

namespace {

void putWord(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((unsigned char)(v >> (24 - 8 * i)));
}

// A .zti file written by hand: 4 x 2 texels, 3 components of 2 bytes
// (type 3), levels 4x2 (48 bytes), 2x1 (12), 1x1 (6, padded to 8).
Bytes mipmappedFile(uint32_t images = 1)
{
    Bytes b;
    const uint32_t words[13] = {0xdb0fdb00, 0, 52, 68, 4, 2, 1, 3, 3, 0, 1, images, 0};
    for (uint32_t w : words)
        putWord(b, w);
    for (uint32_t i = 0; i < images; i++)
        for (int k = 0; k < 68; k++)
            b.push_back(k >= 66 ? 0 : (unsigned char)(k * 3 + 40 * i + 1));
    return b;
}

struct Held {
    Held() : tex(new ztTexture) { ztMemory::ref(tex); }
    ~Held() { ztMemory::unrefDelete(tex); }
    ztTexture *operator->() const { return tex; }
    ztTexture *tex;
};

int numLevels(const ztTexture *t)
{
    return t->levelTexs ? t->levelTexs->getNum() - 1 : 0;
}

class TexLoad : public ScratchFiles {
protected:
    void SetUp() override { qvInit(); }
};

void expectMipmapped(ztTexture *t, const Bytes &file, size_t at, const std::string &what)
{
    EXPECT_EQ(t->components, 3) << what;
    EXPECT_EQ(t->size[0], 4) << what;
    EXPECT_EQ(t->size[1], 2) << what;
    EXPECT_EQ(t->size[2], 1) << what;
    EXPECT_EQ(t->getFormat(2), 0x1403) << what;
    EXPECT_EQ(t->getFormat(4), 0) << what; // mipmap building off
    ASSERT_NE(t->image, nullptr);
    EXPECT_EQ(memcmp(t->image, file.data() + at, 48), 0) << what;
    ASSERT_EQ(numLevels(t), 2) << what;
    const int sizes[3][2] = {{4, 2}, {2, 1}, {1, 1}};
    const size_t offsets[3] = {0, 48, 60};
    for (int l = 1; l <= 2; l++) {
        ztTexture *level = t->getLevel(l);
        ASSERT_NE(level, nullptr) << what << " level " << l;
        EXPECT_EQ(level->size[0], sizes[l][0]);
        EXPECT_EQ(level->size[1], sizes[l][1]);
        EXPECT_EQ(level->components, 3);
        EXPECT_EQ(level->getFormat(2), 0x1403);
        // The texture holds each level texture, and each its own block.
        EXPECT_EQ(ztMemory::getRef(level), 1);
        EXPECT_EQ(ztMemory::getRef(level->image), 1);
        EXPECT_EQ(memcmp(level->image, file.data() + at + offsets[l],
                         (size_t)sizes[l][0] * sizes[l][1] * 6),
                  0)
            << what << " level " << l;
    }
}

} // namespace

TEST_F(TexLoad, ZtiImageWithLevelsGoesToTheTexture)
{
    const Bytes file = mipmappedFile();
    const std::string path = put("m.zti", file);
    Held tex;
    ASSERT_EQ(qvLoadZtiImage(tex.tex, path.c_str()), 1);
    EXPECT_EQ(std::string(tex->getName()), path);
    EXPECT_EQ(tex->getList(), nullptr);
    expectMipmapped(tex.tex, file, 52, "single image");
    // The texture holds its image: the file's record released its own.
    EXPECT_EQ(ztMemory::getRef(tex->image), 1);

    // Saved again, the texture gives back the same file.
    const std::string again = dir.path("again.zti");
    ASSERT_EQ(qvSaveZtiImage(tex.tex, again.c_str()), 1);
    EXPECT_EQ(readFile(again), file);
}

TEST_F(TexLoad, ZtiListBecomesNamedTexturesHeldByTheList)
{
    const Bytes file = mipmappedFile(3);
    const std::string path = put("tex.zti", file);
    Held tex;
    ASSERT_EQ(qvLoadZtiImage(tex.tex, path.c_str()), 1);
    EXPECT_EQ(std::string(tex->getName()), path);
    EXPECT_EQ(tex->image, nullptr); // the list carries the images
    EXPECT_EQ(tex->getFormat(4), 0);
    ztList *list = tex->getList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getNum(), 3);
    EXPECT_TRUE(list->holdsRefs());
    for (int i = 0; i < 3; i++) {
        auto *frame = static_cast<ztTexture *>(list->get(i));
        EXPECT_EQ(std::string(frame->getName()), path + "." + std::to_string(i));
        EXPECT_EQ(ztMemory::getRef(frame), 1);
        expectMipmapped(frame, file, 52 + 68 * (size_t)i, "image " + std::to_string(i));
    }
}

TEST_F(TexLoad, AFailedLoadLeavesTheTextureAsItWas)
{
    const std::string good = put("good.zti", mipmappedFile());
    Bytes cut = mipmappedFile(2);
    cut.resize(cut.size() - 1); // the second image is one byte short
    const std::string bad = put("bad.zti", cut);
    Bytes icc(16, 0);
    const std::string badIcc = put("bad.icc", icc);
    const std::string badRgb = put("bad.rgb", Bytes(600, 0x55));

    Held tex;
    ASSERT_EQ(qvLoadZtiImage(tex.tex, good.c_str()), 1);
    unsigned int *image = tex->image;
    ztTexture *level1 = tex->getLevel(1);
    const int changes = tex->changeCount;
    NotifyCapture nc(ZT_NFY_WARN);
    EXPECT_EQ(qvLoadZtiImage(tex.tex, bad.c_str()), 0);
    EXPECT_EQ(qvLoadIccImage(tex.tex, badIcc.c_str()), 0);
    EXPECT_EQ(qvLoadOruImage(tex.tex, badRgb.c_str()), 0);
    EXPECT_EQ(nc.messages().size(), 3u);
    EXPECT_EQ(tex->image, image);
    EXPECT_EQ(tex->getLevel(1), level1);
    EXPECT_EQ(tex->changeCount, changes); // no setter ran
    EXPECT_EQ(std::string(tex->getName()), good);
    EXPECT_EQ(tex->getList(), nullptr);
    EXPECT_EQ(tex->getFormat(2), 0x1403);
}

TEST_F(TexLoad, EachFileSetsTheFormatsOfItsData)
{
    // Colour cells set their code as both formats and 16-bit units as the
    // type; a later file of plain texels clears the cell formats and sets
    // its own type.
    Bytes icc(16);
    const uint32_t head[4] = {4, 4, 0x8467, 16};
    memcpy(icc.data(), head, 16);
    icc.resize(32, 0x11);
    const std::string cells = put("c.icc", icc);
    image_t *im = iopen(dir.path("p.rgb").c_str(), "w", IMG_RLE(1), 3, 2, 2, 1);
    ASSERT_NE(im, nullptr);
    const unsigned short row[2] = {10, 20};
    putrow(im, row, 0, 0);
    putrow(im, row, 1, 0);
    iclose(im);
    const std::string zti = put("m.zti", mipmappedFile());

    Held tex;
    ASSERT_EQ(qvLoadIccImage(tex.tex, cells.c_str()), 1);
    EXPECT_EQ(tex->getFormat(1), 0x8467);
    EXPECT_EQ(tex->getFormat(9), 0x8467);
    EXPECT_EQ(tex->getFormat(2), 0x1403);
    EXPECT_EQ(tex->components, 4);
    EXPECT_EQ(tex->getName(), nullptr); // a colour-cell file does not name the texture

    ASSERT_EQ(qvLoadOruImage(tex.tex, dir.path("p.rgb").c_str()), 1);
    EXPECT_EQ(tex->internalFormatReq, 0x7fff);
    EXPECT_EQ(tex->getFormat(9), 0x7fff);
    EXPECT_EQ(tex->getFormat(2), 0x1401);
    EXPECT_EQ(std::string(tex->getName()), dir.path("p.rgb"));
    EXPECT_EQ(tex->components, 1);

    ASSERT_EQ(qvLoadIccImage(tex.tex, cells.c_str()), 1);
    ASSERT_EQ(qvLoadZtiImage(tex.tex, zti.c_str()), 1);
    EXPECT_EQ(tex->internalFormatReq, 0x7fff);
    EXPECT_EQ(tex->getFormat(9), 0x7fff);
    EXPECT_EQ(tex->getFormat(2), 0x1403);

    // A format the application chose is kept.
    tex->setFormat(1, 0x8058);
    ASSERT_EQ(qvLoadOruImage(tex.tex, dir.path("p.rgb").c_str()), 1);
    EXPECT_EQ(tex->getFormat(1), 0x8058);
}

TEST_F(TexLoad, SavingTakesLevelsFromTheTexture)
{
    // A texture without levels while it does not build its own mipmaps:
    // the missing level 1 is reported and level 0 alone is written.
    Bytes texels(4 * 4 * 2, 7);
    auto *block = static_cast<unsigned int *>(ztMemory::malloc((unsigned)texels.size()));
    memcpy(block, texels.data(), texels.size());
    Held tex;
    tex->setImage(block, 2, 4, 4, 1);
    tex->setFormat(4, 0);
    const std::string path = dir.path("s.zti");
    NotifyCapture nc(ZT_NFY_WARN);
    ASSERT_EQ(qvSaveZtiImage(tex.tex, path.c_str()), 1);
    EXPECT_TRUE(nc.has("zti_store_file:  \"" + path +
                       "\" Not able to store levels because of missing level 1.\n"));
    const Bytes file = readFile(path);
    EXPECT_EQ(file.size(), 52u + 32u);
    EXPECT_EQ(file[43], 0); // mipmap word

    // A texture that builds its own mipmaps writes level 0 without a word.
    nc.clear();
    tex->setFormat(4, 1);
    ASSERT_EQ(qvSaveZtiImage(tex.tex, path.c_str()), 1);
    EXPECT_TRUE(nc.messages().empty());
    EXPECT_EQ(readFile(path).size(), 52u + 32u);
}

TEST_F(TexLoad, ACopyOfAFileLevelIsTheApplicationsOwn)
{
    // A copy of a level a file brought, set as a level by the
    // application, stays when another file is loaded into that texture;
    // the levels that file brought go.
    const std::string path = put("m.zti", mipmappedFile());
    Held from, to;
    ASSERT_EQ(qvLoadZtiImage(from.tex, path.c_str()), 1);
    auto *mine = new ztTexture;
    mine->copy(from->getLevel(1));
    to->setLevel(3, mine);
    ASSERT_EQ(qvLoadZtiImage(to.tex, path.c_str()), 1);
    EXPECT_EQ(to->getLevel(3), mine);
    EXPECT_NE(to->getLevel(1), from->getLevel(1));

    // Copied into, a level the file brought is still the file's.
    ztTexture *fileLevel = to->getLevel(1);
    ztMemory::ref(fileLevel); // its address stays its own
    EXPECT_EQ(ztMemory::getRef(fileLevel), 2);
    fileLevel->copy(mine);
    ASSERT_EQ(qvLoadZtiImage(to.tex, path.c_str()), 1);
    EXPECT_NE(to->getLevel(1), fileLevel);
    EXPECT_EQ(to->getLevel(3), mine);
    // The texture let go of the level the file brought; the application
    // set `mine` and holds it alone.
    EXPECT_EQ(ztMemory::getRef(fileLevel), 1);
    EXPECT_EQ(ztMemory::getRef(mine), 0);
    ztMemory::unrefDelete(fileLevel);
    EXPECT_EQ(qvDelete(mine), 1);
    EXPECT_EQ(to->getLevel(3), nullptr);
}

// With sized internal formats (a window open), a good colour-cell file
// and good .zti files of 16-bit texels load into a new texture, and its
// levels, without a message.
TEST_F(TexLoad, GoodFilesLoadWithoutANotice)
{
    const int driver = zttest::driverTexFeatures();
    zttest::setTexFeatures(0x2); // sized internal formats
    Bytes icc(16);
    const uint32_t head[4] = {8, 4, 0x8466, 16};
    memcpy(icc.data(), head, 16);
    icc.resize(32, 0x5a);
    const struct {
        const char *file;
        Bytes bytes;
        int components;
    } cases[] = {
        {"c.icc", icc, 3},
        {"m.zti", mipmappedFile(), 3},
        {"l.zti", mipmappedFile(2), 0}, // a list: the images go to its textures
    };
    for (const auto &c : cases) {
        const std::string path = put(c.file, c.bytes);
        Held tex;
        NotifyCapture nc(ZT_NFY_NOTICE);
        const bool icc = strstr(c.file, ".icc") != NULL;
        ASSERT_EQ(icc ? qvLoadIccImage(tex.tex, path.c_str()) : qvLoadZtiImage(tex.tex, path.c_str()),
                  1)
            << c.file;
        EXPECT_EQ(nc.lines(ZT_NFY_NOTICE), std::vector<std::string>{}) << c.file;
        if (c.components != 0) {
            EXPECT_EQ(tex->components, c.components) << c.file;
        }
    }
    zttest::setTexFeatures(driver);
}
