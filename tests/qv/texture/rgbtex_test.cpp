// Textures in run-length RGB image files: files ImageMagick and the Python
// imaging library write become texels pixel for pixel, textures written
// here are read back by them, and damaged files or textures that cannot be
// written are warnings and failures, never an exit.
#include "imagetest.h"
#include "support/notifycapture.h"
#include "texture/texfiles.h"

#include <qvInit.h>
#include <ztNotify.h>
#include <ztTexture.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace imgtest;
using zttest::NotifyCapture;

namespace {

// The texels a texture holds for raw pixels: rows bottom first, back to
// back, one byte per component (16-bit values keep their high byte).
Bytes texelsOf(const Raw &raw)
{
    // The texture's row 0 is the picture's last row, so the source row is h - 1 - y: with h = 3, y
    // = 0 reads row 2. The loops push values in memory order, component fastest, then column, then
    // row. A 16-bit value such as 0x1234 is shifted down to 0x12; a byte value is shifted by 0 and
    // kept whole.
    Bytes b;
    for (unsigned y = 0; y < raw.h; y++)
        for (unsigned x = 0; x < raw.w; x++)
            for (unsigned z = 0; z < raw.c; z++)
                b.push_back((unsigned char)(raw.at(x, raw.h - 1 - y, z) >> (raw.bpc == 2 ? 8 : 0)));
    return b;
}

// Reads a texture file and compares it with the raw pixels.
void expectTexels(const std::string &path, const Raw &raw, const std::string &what)
{
    // The capture has to exist before the read, or a warning given while reading would go
    // unrecorded.
    NotifyCapture nc(ZT_NFY_WARN);
    qvTexFileData d;
    // A fatal assertion in this helper returns from the helper only; the test that called it
    // carries on with its next statement.
    ASSERT_EQ(qvReadRGBFile(path.c_str(), nullptr, &d), 1) << what;
    // Indexing the first message is sound although the list is normally empty: gtest evaluates the
    // streamed text only when the check has failed, which here means that a message exists.
    EXPECT_TRUE(nc.messages().empty()) << what << ": " << nc.messages()[0].text;
    // The next line takes the first image by reference, so the count is checked with a fatal
    // assertion.
    ASSERT_EQ(d.images.size(), 1u);
    const qvTexFileImage &im = d.images[0];
    EXPECT_EQ(im.components, (int)raw.c) << what;
    EXPECT_EQ(im.s, (int)raw.w) << what;
    EXPECT_EQ(im.t, (int)raw.h) << what;
    EXPECT_EQ(im.r, 1);
    // The type is the same for 8-bit and 16-bit files, because the reader hands out one byte per
    // component in both cases.
    EXPECT_EQ(d.externalType, 0x1401);
    const Bytes want = texelsOf(raw);
    // The block may be larger than the texels, hence "at least". The assertion is fatal because
    // the comparison below reads want.size() bytes from the block.
    ASSERT_GE(ztMemory::getSize(im.image), want.size());
    EXPECT_EQ(memcmp(im.image, want.data(), want.size()), 0) << what;
}

// A texture's source for texels given top row first.
struct Texture {
    // Owns the memory that src.image is meant to point at, so a Texture has to outlive every use
    // of its src.
    Bytes texels;
    qvTexFileSource src;
};

// Fills in everything but src.image, which the caller sets once the Texture is in its final place;
// a pointer taken earlier could refer to the vector of another copy. The externalType passed in
// has to suit raw.bpc, as that alone decides whether a value takes one byte or two here.
Texture textureOf(const Raw &raw, int externalType)
{
    Texture t;
    for (unsigned y = 0; y < raw.h; y++)
        for (unsigned x = 0; x < raw.w; x++)
            for (unsigned z = 0; z < raw.c; z++) {
                // The same row flip as in texelsOf, but the value stays whole: the writer is given
                // full 16-bit texels, and only reading cuts them to the high byte.
                const uint16_t v = raw.at(x, raw.h - 1 - y, z);
                if (raw.bpc == 2) {
                    t.texels.resize(t.texels.size() + 2);
                    // Copies the value in the machine's own byte order, as an application's array
                    // of 16-bit texels would hold it. The vector has grown by two bytes just
                    // before, so the offset counts back from the new end.
                    memcpy(&t.texels[t.texels.size() - 2], &v, 2);
                } else {
                    t.texels.push_back((unsigned char)v);
                }
            }
    t.src.components = (int)raw.c;
    t.src.s = (int)raw.w;
    t.src.t = (int)raw.h;
    t.src.externalType = externalType;
    return t;
}

// gtest runs SetUp before each test, so qvInit is called again for every test of this fixture and
// has to bear repeated calls.
class RGBTexture : public ToolTest {
protected:
    void SetUp() override
    {
        qvInit();
        ToolTest::SetUp();
    }
};

} // namespace

TEST_F(RGBTexture, ReadsWhatOtherToolsWriteAndWritesItBack)
{
    // The callback runs for one generated file at a time, so an assertion that fails inside it
    // ends the work on that file, not the loop around it.
    eachImageMagickFile(100, [&](const std::string &path, const Raw &raw, unsigned,
                                 const std::string &cmd) {
        expectTexels(path, raw, cmd);

        // Written back from the texture, ImageMagick reads the same pixels:
        // loading and saving keep every channel in place.
        qvTexFileData d;
        // Read a second time because expectTexels keeps its result to itself. The source below
        // borrows the image pointer from d, so d has to live until the file has been written.
        ASSERT_EQ(qvReadRGBFile(path.c_str(), nullptr, &d), 1);
        qvTexFileSource src;
        src.image = d.images[0].image;
        src.components = d.images[0].components;
        src.s = d.images[0].s;
        src.t = d.images[0].t;
        const std::string ours = dir.path("ours.img"), back = dir.path("back.raw");
        ASSERT_EQ(qvWriteRGBFile(ours.c_str(), src), 1) << cmd;
        // Asks for 8 bits per sample even if the original file had 16, since the texture kept just
        // the high bytes and there is nothing more to get back.
        ASSERT_EQ(run(kConvert + " " + ours + " -depth 8 " + imMap(raw.c) + ":" + back), 0);
        // The expected pixels are the original ones cut to their high bytes: the shift is 8 * (2 -
        // 1) = 8 for 16-bit values, so 0xabcd becomes 0xab, and 0 for bytes. Setting bpc to 1
        // afterwards makes the raw image match the 8-bit output. No row flip is needed, as the
        // tool's output is top row first like the raw pixels.
        Raw high = raw;
        for (uint16_t &v : high.v)
            v = (uint16_t)(v >> (8 * (raw.bpc - 1)));
        high.bpc = 1;
        EXPECT_EQ(readFile(back), high.bytes()) << "written back: " << cmd;
    });
    eachPythonImagingFile(140, [](const std::string &path, const Raw &raw, unsigned,
                                  const std::string &cmd) { expectTexels(path, raw, cmd); });
}

TEST_F(RGBTexture, OtherToolsReadWhatItWritesForEveryValueType)
{
    // Byte texels keep their component order; 16-bit texels are written as
    // 16-bit values, the three-component ones last component first.
    unsigned seed = 200;
    // Two value sizes times four component counts make eight images, each with a seed of its own
    // from 200 to 207.
    for (unsigned bpc : {1u, 2u}) {
        for (unsigned c = 1; c <= 4; c++) {
            const Raw raw = makeRaw(7, 3, c, bpc, seed++);
            Texture tex = textureOf(raw, bpc == 2 ? 0x1403 : 0x1401);
            // The pointer is taken only now that tex no longer moves; texels must not be resized
            // before the write is done.
            tex.src.image = tex.texels.data();
            const std::string ours = dir.path("ours.img"), back = dir.path("back.raw");
            const std::string what = std::to_string(c) + " components of " +
                                     std::to_string(8 * bpc) + " bits";
            NotifyCapture nc(ZT_NFY_WARN);
            ASSERT_EQ(qvWriteRGBFile(ours.c_str(), tex.src), 1) << what;
            EXPECT_TRUE(nc.messages().empty()) << what;
            // What a reader should see in the file, as opposed to what was handed to the writer.
            // For 16-bit three-component texels the outer two values of each pixel trade places,
            // (10, 20, 30) becoming (30, 20, 10), and the middle one stays.
            Raw want = raw;
            if (bpc == 2 && c == 3)
                for (size_t i = 0; i < want.v.size(); i += 3)
                    std::swap(want.v[i], want.v[i + 2]);
            // Neither tool reads the second channel of a two-channel file:
            // those come back through this reader alone.
            if (c != 2) {
                // The big-endian option matters for 16-bit samples, whose high byte then comes
                // first in the raw output; it changes nothing for bytes.
                ASSERT_EQ(run(kConvert + " " + ours + " -depth " + std::to_string(8 * bpc) +
                              " -endian MSB " + imMap(c) + ":" + back),
                          0)
                    << what;
                EXPECT_EQ(readFile(back), want.bytes()) << "ImageMagick, " << what;
            }
            if (bpc == 1 && c != 2) {
                // This overwrites the raw file ImageMagick produced, so each comparison has to
                // follow directly after its own tool's run.
                ASSERT_EQ(run(kPython + " read " + ours + " " + back), 0) << what;
                EXPECT_EQ(readFile(back), want.bytes()) << "imaging library, " << what;
            }
            // And this reader gives the texels back (high bytes of 16 bits).
            expectTexels(ours, want, what);
        }
    }
}

TEST_F(RGBTexture, DamagedFilesWarnAndFail)
{
    // A 3 x 4 one-channel verbatim file and a run-length one, patched.
    const std::string verbatim = dir.path("v.img"), runs = dir.path("r.img");
    // Both files come from the same size and seed and so hold the same pixels; they differ in how
    // the rows are stored.
    writeOurs(verbatim, makeRaw(3, 4, 1, 1, 1), IMG_VERBATIM(1));
    writeOurs(runs, makeRaw(3, 4, 1, 1, 1), IMG_RLE(1));
    const Bytes v = readFile(verbatim), r = readFile(runs);
    // Takes the bytes by value, so v and r stay intact for the other cases. It overwrites and
    // never grows the file: the offset plus the number of new bytes has to stay within it.
    auto patched = [](Bytes b, size_t at, std::initializer_list<unsigned char> bytes) {
        std::copy(bytes.begin(), bytes.end(), b.begin() + (long)at);
        return b;
    };
    auto cut = [](Bytes b, size_t n) {
        b.resize(n);
        return b;
    };
    // The patches aim at header fields of two bytes, high byte first: width at offset 6, height at
    // 8, channels at 10. Four 0xff bytes at 6 therefore give 65535 x 65535. In the run-length
    // file, 0x7f in place of a count byte announces a run of 127 values in a row of 3. Messages
    // are listed in the order they must arrive.
    struct Case {
        std::string name;
        Bytes file;
        std::vector<std::string> messages; // %s is the path
    } cases[] = {
        {"five channels", patched(v, 10, {0, 5}), {"ztTexture::loadFile() - bad component 5\n"}},
        {"channels unset", patched(v, 10, {0x7f, 0xff}),
         {"ztTexture::loadFile() - component value is ZTTEX_DEFAULT. "}},
        {"no channels", patched(v, 10, {0, 0}),
         {"ztTexture::loadFile() - bad texture dims for %s.\n", "0 components 3 x 4.",
          "ztTexture::loadFile() - bad component 0\n"}},
        {"no rows", patched(v, 8, {0, 0}),
         {"ztTexture::loadFile() - bad texture dims for %s.\n", "1 components 3 x 0."}},
        {"verbatim cut short", cut(v, v.size() - 1),
         {"ztTexture::loadFile() - %s is too short for 3 x 4 x 1 values.\n"}},
        {"verbatim lying size", patched(v, 6, {0xff, 0xff, 0xff, 0xff}),
         {"ztTexture::loadFile() - %s is too short for 65535 x 65535 x 1 values.\n"}},
        {"bad magic", Bytes(600, 0x55), {"iopen: bad magic in image file 5555\n"}},
        {"run past the row", patched(r, r.size() - 5, {0x7f}), {"getrow: bad run-length row\n"}},
        {"run-length cut short", cut(r, r.size() - 3), {"getrow: error on read of row\n"}},
    };
    for (const Case &c : cases) {
        const std::string path = dir.path("bad.img");
        writeFile(path, c.file);
        // A fresh capture per case, so that the count below covers this file's messages alone.
        NotifyCapture nc(ZT_NFY_WARN);
        qvTexFileData d;
        EXPECT_EQ(qvReadRGBFile(path.c_str(), nullptr, &d), 0) << c.name;
        // Fatal, because the loop below indexes both lists together. The failure text checks for
        // an empty list first, as a missing message is one way to fail.
        ASSERT_EQ(nc.messages().size(), c.messages.size()) << c.name << ": "
                                                           << (nc.messages().empty() ? "" : nc.messages()[0].text);
        for (size_t i = 0; i < c.messages.size(); i++) {
            // Only the first %s is replaced, so a message may name the path once.
            std::string want = c.messages[i];
            if (want.find("%s") != std::string::npos)
                want.replace(want.find("%s"), 2, path);
            EXPECT_EQ(nc.messages()[i].text, want) << c.name;
            EXPECT_EQ(nc.messages()[i].severity, ZT_NFY_WARN) << c.name;
        }
        EXPECT_TRUE(d.images.empty());
    }
    // Nothing at the path: iopen fails quietly.
    NotifyCapture nc(ZT_NFY_WARN);
    qvTexFileData d;
    EXPECT_EQ(qvReadRGBFile(dir.path("none.img").c_str(), nullptr, &d), 0);
    EXPECT_TRUE(nc.messages().empty());
    EXPECT_EQ(i_geterror(), nullptr); // the default handler is back
}

// ztLoadTexFile gives a texture the texels of a run-length file ImageMagick
// wrote; the same file whose type word names 3 bytes per value, or a
// storage kind that is neither verbatim nor run-length, fails: the image
// library's one message, the load's warning, and the texture keeps the
// image and name the good file gave it.
TEST_F(RGBTexture, ADamagedTypeWordFailsTheLoad)
{
    const Raw raw = makeRaw(7, 5, 3, 1, 300);
    const std::string in = dir.path("in.raw"), good = dir.path("good.rgb");
    writeFile(in, raw.bytes());
    const std::string cmd = kConvert + " -size 7x5 -depth 8 -endian MSB " + imMap(3) + ":" + in +
                            " -type " + imType(3) + " -compress RLE " + imFormat + ":" + good;
    ASSERT_EQ(run(cmd), 0) << cmd;
    // The good file's bytes serve as the base for both damaged ones, and the checks below make
    // sure that offsets 2 and 3 hold the values the cases are going to change.
    const Bytes file = readFile(good);
    ASSERT_GT(file.size(), 4u);
    ASSERT_EQ(file[2], 1); // run-length
    ASSERT_EQ(file[3], 1); // one byte per value

    ztTexture *tex = new ztTexture;
    // Holds a reference for the whole test, given back by unrefDelete at the end.
    ztMemory::ref(tex);
    ASSERT_EQ(ztLoadTexFile(tex, good.c_str()), 1);
    // The pointer refers to the texture's own image and is not freed here; it is kept to tell
    // later whether the texture still has the same block.
    unsigned int *image = nullptr;
    int components = 0, s = 0, t = 0, r = 0;
    ztGetTexImage(tex, &image, &components, &s, &t, &r);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(components, 3);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(t, 5);
    // 7 x 5 texels of 3 components, 105 bytes, kept for comparing again after each failed load.
    const Bytes want = texelsOf(raw);
    EXPECT_EQ(memcmp(image, want.data(), want.size()), 0);

    const struct {
        const char *name;
        size_t at;
        unsigned char value;
        const char *message;
    } cases[] = {
        {"3 bytes per value", 3, 3, "getrow: weird bpp\n"},
        {"storage kind 2", 2, 2, "getrow: weird image type\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the good bytes each time, so exactly one byte is wrong in each case.
        Bytes bad = file;
        bad[c.at] = c.value;
        const std::string path = dir.path("bad.rgb");
        writeFile(path, bad);
        NotifyCapture nc(ZT_NFY_WARN);
        EXPECT_EQ(ztLoadTexFile(tex, path.c_str()), 0);
        std::vector<std::string> got;
        for (const auto &m : nc.messages())
            got.push_back(m.text);
        const std::string warning = "ztTexture::loadFile() - could not load image " + path + "\n";
        // Comparing whole lists checks the order as well, the library's message before the load's
        // warning, and fails on any extra message.
        EXPECT_EQ(got, (std::vector<std::string>{c.message, warning}));
        unsigned int *after = nullptr;
        ztGetTexImage(tex, &after, &components, &s, &t, &r);
        // An equal pointer shows that the image was not replaced, and the comparison after it that
        // a failed load did not write into it.
        EXPECT_EQ(after, image);
        EXPECT_EQ(memcmp(after, want.data(), want.size()), 0);
        EXPECT_EQ(std::string(ztGetTexName(tex)), good);
    }
    ztMemory::unrefDelete(tex);
}

TEST_F(RGBTexture, AnApplicationsOwnImageErrorHandlerKeepsTheMessages)
{
    // Has to be in place before the read. The same bad file without such a handler gives a warning
    // in DamagedFilesWarnAndFail; here the text must reach the handler and no notification may
    // appear.
    ImageErrors errors; // installs a recording handler
    const std::string path = dir.path("bad.img");
    writeFile(path, Bytes(600, 0x55));
    NotifyCapture nc(ZT_NFY_WARN);
    qvTexFileData d;
    EXPECT_EQ(qvReadRGBFile(path.c_str(), nullptr, &d), 0);
    EXPECT_TRUE(errors.has("iopen: bad magic in image file 5555\n"));
    EXPECT_TRUE(nc.messages().empty());
    // Reading must leave the application's handler installed, not reset it to the default.
    EXPECT_NE(i_geterror(), nullptr);
}

TEST_F(RGBTexture, TexturesThatCannotBeWrittenAreRefused)
{
    // A 2 x 2 image of 3 components needs 12 bytes, so 11 is one short. The block of 12 is just
    // enough for byte texels but half of the 24 bytes that 16-bit texels need.
    auto *small = static_cast<unsigned char *>(ztMemory::malloc(11));
    auto *twelve = static_cast<unsigned char *>(ztMemory::malloc(12));
    Bytes texels(12, 3);
    qvTexFileSource src;
    src.image = texels.data();
    src.components = 3;
    src.s = 2;
    src.t = 2;
    // Only the address matters: the writer's message names the owner by it, and the text below is
    // printed with %p to match.
    int owner = 0;
    src.owner = &owner;
    const std::string path = dir.path("w.img");
    char ownerText[32];
    snprintf(ownerText, sizeof ownerText, "%p", (void *)&owner);
    // Each refused source is a copy of the valid src with only the fields its case needs changed,
    // so one reason for refusal is tested at a time. A width of 70000 is beyond the 65535 that a
    // 16-bit header field can hold. Where iopen fails, its own message comes first and the
    // writer's second; the other refusals give a single message.
    struct Case {
        std::string name;
        qvTexFileSource src;
        std::string path;
        std::vector<std::string> messages;
    } cases[] = {
        {"five components", [&] { auto s = src; s.components = 5; return s; }(), path,
         {"ztTexture::qv_save_oru_image() - bad component 5"}},
        {"no image", [&] { auto s = src; s.image = nullptr; return s; }(), path,
         {std::string("ztTexture::qv_save_oru_image() - no image in memory for this texture [") +
          ownerText + "]"}},
        {"block too small", [&] { auto s = src; s.image = small; return s; }(), path,
         {"ztTexture::qv_save_oru_image() - image does not hold 2 x 2 texels"}},
        {"16-bit texels in 12 bytes",
         [&] { auto s = src; s.image = twelve; s.externalType = 0x1402; return s; }(), path,
         {"ztTexture::qv_save_oru_image() - image does not hold 2 x 2 texels"}},
        {"too wide", [&] { auto s = src; s.s = 70000; s.t = 1; s.components = 1; return s; }(),
         path,
         {"iopen: image size 70000x1x1 too large\n",
          "ztTexture::qv_save_oru_image() - could not save image " + path + "\n"}},
        {"no folder", src, dir.path("none/w.img"),
         {"iopen: can't open output file " + dir.path("none/w.img") + "\n",
          "ztTexture::qv_save_oru_image() - could not save image " + dir.path("none/w.img") +
              "\n"}},
    };
    for (const Case &c : cases) {
        NotifyCapture nc(ZT_NFY_WARN);
        EXPECT_EQ(qvWriteRGBFile(c.path.c_str(), c.src), 0) << c.name;
        ASSERT_EQ(nc.messages().size(), c.messages.size()) << c.name;
        for (size_t i = 0; i < c.messages.size(); i++)
            EXPECT_EQ(nc.messages()[i].text, c.messages[i]) << c.name;
    }
    // Freed only after the loop, because the cases hold bare pointers to both blocks.
    ztMemory::free(small);
    ztMemory::free(twelve);
}
