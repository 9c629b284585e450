// Image tiles: settings, reads from tile files written by plain Python
// (every tile compared with its place in the image, offsets past 2 and
// 4 GiB in a sparse file), partial reads, hostile files, memory provision
// and read queues served in the calling process.
#include <ztImageTile.h>
#include <ztList.h>
#include <ztMemory.h>
#include <ztQueue.h>
#include <qvInit.h>

#include "support/notifycapture.h"
#include "tilegrid.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZT_TEST_ASAN 1
#endif

extern char **environ;

using namespace tiletest;
using zttest::NotifyCapture;

namespace {

class ImageTile : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
    imgtest::TempDir dir_;
};

// Destroys a tile the test owns (count 0 or its own reference).
void drop(ztImageTile *t)
{
    if (t->getRef() > 0)
        t->unrefDelete();
    else
        delete t;
}

TEST_F(ImageTile, DefaultsTexelSizesAndNames)
{
    ztImageTile *t = new ztImageTile;
    EXPECT_EQ(t->getTotalBytes(), 49152);
    EXPECT_EQ(t->getFileImageTexelSize(), 3);
    EXPECT_EQ(t->getReadFunc(), &ztImageTile::ReadDirect);
    int a = 0, l = 0;
    t->getMemInfo(&a, &l);
    EXPECT_EQ(a, getpagesize());
    EXPECT_EQ(l, 1);
    EXPECT_NE(t->getDirty(), 0) << "a new tile cleans at its first load";

    const struct {
        int format, type, bytes;
    } sizes[] = {
        {GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, 4}, {GL_RGB, GL_UNSIGNED_BYTE, 3},
        {GL_RGBA, GL_FLOAT, 16},                     {GL_LUMINANCE, GL_INT, 4},
        {3, GL_SHORT, 6},                            {0, GL_UNSIGNED_BYTE, 1},
        {2, GL_BYTE, 2},                             {-5, GL_UNSIGNED_BYTE, 4},
        {GL_BGRA, GL_UNSIGNED_BYTE, 4},              {GL_RGB, GL_UNSIGNED_BYTE_3_3_2, 1},
        {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2},     {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2},
        {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, 4},       {GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, 4},
        // The bytes OpenGL reads for the other types.
        {GL_RGBA, GL_HALF_FLOAT, 8},                 {GL_LUMINANCE, GL_HALF_FLOAT, 2},
        {GL_RGB, GL_UNSIGNED_BYTE_2_3_3_REV, 1},     {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5_REV, 2},    {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2},
        {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2}, {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4},
        {GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4}, {GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4},
        {GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 4},   {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4},
        {GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 8},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(ztImageTile::texelSize(c.format, c.type), c.bytes)
            << std::hex << c.format << " " << c.type;
    const int comps[][2] = {{GL_RGB, 3}, {GL_LUMINANCE, 1}, {GL_LUMINANCE_ALPHA, 2},
                            {GL_RGBA, 4}, {3, 3}, {1, 1}, {GL_BGR, 4}};
    for (const auto &c : comps) {
        t->setMemImageFormat(c[0]);
        EXPECT_EQ(t->getNumImageComponents(), c[1]) << std::hex << c[0];
    }

    NotifyCapture cap;
    const std::string n255(255, 'n'), n256(256, 'n');
    t->setName(n255.c_str());
    EXPECT_EQ(t->getName(), n255);
    t->setName(n256.c_str());
    EXPECT_TRUE(cap.has("ztImageTile::setName - name " + n256 +
                        " longer than ZT_MAXSTRING - ignored"));
    EXPECT_EQ(t->getName(), n255);
    t->setFileName(n256.c_str());
    EXPECT_TRUE(cap.has("ztImageTile::setFileName - filename " + n256 +
                        " longer than ZT_MAXSTRING - ignored"));
    t->setFileName(NULL);
    EXPECT_STREQ(t->getFileName(), "");

    // Which setters make the next load start over.
    const struct {
        const char *what;
        int bit;
        std::function<void()> set;
    } dirt[] = {
        {"origin", 0x1, [&] { t->setOrigin(1, 2, 3); }},
        {"size", 0x2, [&] { t->setSize(4, 4, 1); }},
        {"memory info", 0x2, [&] { t->setMemInfo(16, 0); }},
        {"memory format", 0x4, [&] { t->setMemImageFormat(GL_RGB); }},
        {"memory type", 0x4, [&] { t->setMemImageType(GL_UNSIGNED_BYTE); }},
        {"name", 0x8, [&] { t->setName("x"); }},
        {"file name", 0x10, [&] { t->setFileName("y"); }},
        {"file format", 0x20, [&] { t->setFileImageFormat(GL_RGB); }},
        {"file type", 0x20, [&] { t->setFileImageType(GL_UNSIGNED_BYTE); }},
        {"memory", 0x40, [&] { t->setMem(ztMemory::malloc(64)); }},
        {"read function", 0x80, [&] { t->setReadFunc(ztImageTile::ReadNormal); }},
        {"priority", 0, [&] { t->setPriority(5); }},
        {"file tile", 0, [&] { t->setFileTile(1, 0, 0); }},
    };
    for (const auto &c : dirt) {
        t->qv_clean();
        ASSERT_EQ(t->getDirty(), 0);
        c.set();
        EXPECT_EQ(t->getDirty(), c.bit ? c.bit | 0x100 : 0) << c.what;
    }
    drop(t);
}

// Every tile of several files (texel sizes 1 to 4 bytes, headers, depth)
// holds the bytes of its place in the image, and getSubTile addresses
// image texels.
TEST_F(ImageTile, TilesHoldTheBytesOfTheirPlaceInTheImage)
{
    const struct {
        int w, h, d, ns, nt, nr, format, type, header;
    } cases[] = {
        // Tile (1, 2, 0) of this one is read from byte 3 x (9 x 16384) + 512.
        {128, 128, 1, 4, 4, 1, GL_RGB, GL_UNSIGNED_BYTE, 512},
        {16, 8, 1, 3, 2, 1, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, 13},
        {8, 4, 2, 2, 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, 0},
        {5, 3, 1, 1, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, 7},
    };
    int seed = 1;
    for (const auto &c : cases) {
        const int bytes = ztImageTile::texelSize(c.format, c.type);
        const Grid g = makeGrid(dir_, "g" + std::to_string(seed), c.w, c.h, c.d, c.ns, c.nt,
                                c.nr, bytes, c.header, seed);
        seed++;
        for (int fr = 0; fr < c.nr; fr++)
            for (int ft = 0; ft < c.nt; ft++)
                for (int fs = 0; fs < c.ns; fs++) {
                    const std::string what = g.tiles + " tile " + std::to_string(fs) + "," +
                                             std::to_string(ft) + "," + std::to_string(fr);
                    ztImageTile *t = tileOf(g, fs, ft, fr, c.format, c.type);
                    const int texels = c.w * c.h * c.d;
                    EXPECT_EQ(t->load(), texels) << what;
                    EXPECT_TRUE(t->isValid()) << what;
                    EXPECT_EQ(t->getValidBytes(), (long long)texels * bytes) << what;
                    EXPECT_EQ(memOf(t, (long long)texels * bytes), g.tileBytes(fs, ft, fr))
                        << what;
                    // The last texel of the tile, by image coordinates.
                    const int x = (fs + 1) * c.w - 1, y = (ft + 1) * c.h - 1,
                              z = (fr + 1) * c.d - 1;
                    EXPECT_EQ(memcmp(t->getValidSubTile(x, y, z), g.texel(x, y, z), bytes), 0)
                        << what;
                    drop(t);
                }
    }
}

TEST_F(ImageTile, PartialReadsContinueWhereTheyStopped)
{
    const Grid g = makeGrid(dir_, "p", 32, 16, 1, 2, 2, 1, 3, 100, 7);
    ztImageTile *t = tileOf(g, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE);
    const Bytes want = g.tileBytes(1, 1, 0);
    EXPECT_EQ(t->load(100), 100);
    EXPECT_EQ(t->load(100), 200);
    EXPECT_FALSE(t->isValid());
    EXPECT_EQ(memOf(t, 600), Bytes(want.begin(), want.begin() + 600));

    // A new origin starts the tile over from its first texel.
    t->setOrigin(32, 16, 0);
    EXPECT_EQ(t->load(100), 100);
    EXPECT_EQ(t->getValidTexels(), 100);

    // More than the tile has left is refused; the rest completes it.
    NotifyCapture cap;
    EXPECT_EQ(t->load(512), 100);
    EXPECT_TRUE(cap.contains("512 texels after texel 100 do not fit tile")) << g.tiles;
    EXPECT_EQ(t->load(412), 512);
    EXPECT_TRUE(t->isValid());
    EXPECT_EQ(memOf(t, (long long)want.size()), want);
    // A valid tile has nothing left to read.
    cap.clear();
    EXPECT_EQ(t->load(), 512);
    EXPECT_TRUE(cap.contains("do not fit tile"));
    drop(t);
}

// Offsets past 2 GiB and 4 GiB in a sparse file; positions no file can
// have are refused.
TEST_F(ImageTile, OffsetsPastTwoAndFourGiB)
{
    const int w = 64, h = 64, bytes = 3, header = 100;
    for (long long index : {180000LL, 350000LL}) {
        const std::string tiles = dir_.path("sparse" + std::to_string(index));
        const std::string one = tiles + ".tile";
        const std::string cmd = std::string("python3 ") + ZT_TILEFILE_SCRIPT + " sparse " +
                                tiles + " " + one + " 64 64 1 3 100 " + std::to_string(index) +
                                " 5";
        ASSERT_EQ(imgtest::run(cmd), 0) << cmd;
        ASSERT_GT(index * w * h * bytes, (index == 180000 ? 1LL << 31 : 1LL << 32));
        ztImageTile *t = new ztImageTile;
        t->setSize(w, h, 1);
        t->setHeaderOffset(header);
        t->setNumFileTiles(1000, 1000, 1);
        t->setFileTile((int)(index % 1000), (int)(index / 1000), 0);
        t->setFileName(tiles.c_str());
        EXPECT_EQ(t->load(), w * h) << index;
        EXPECT_EQ(memOf(t, w * h * bytes), imgtest::readFile(one)) << index;
        drop(t);
        unlink(tiles.c_str());
    }

    NotifyCapture cap;
    ztImageTile *t = new ztImageTile;
    t->setFileName(dir_.path("none").c_str());
    t->setNumFileTiles(INT_MAX, INT_MAX, INT_MAX);
    t->setFileTile(INT_MAX - 1, INT_MAX - 1, INT_MAX - 1);
    EXPECT_EQ(t->load(), 0);
    EXPECT_TRUE(cap.contains("has no valid position; read refused"));
    cap.clear();
    t->setFileTile(-1, 0, 0);
    EXPECT_EQ(t->load(), 0);
    EXPECT_TRUE(cap.contains("has no valid position; read refused"));
    EXPECT_EQ(t->getDefaultTileMode(), 1);
    drop(t);
}

// Files and settings that cannot fill the tile: nothing is written past
// the tile's memory (the sanitizers watch), the tile stays invalid and
// stands on its default tile where it has one.
TEST_F(ImageTile, HostileFilesAndSettingsReadNothingUnsafe)
{
    const Grid g = makeGrid(dir_, "h", 16, 16, 1, 1, 1, 1, 3, 0, 3);
    ztImageTile *dflt = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    ASSERT_EQ(dflt->load(), 256);
    dflt->ref();
    NotifyCapture cap;

    // A file shorter than the tile.
    Bytes half(g.image.begin(), g.image.begin() + 100 * 3 + 2);
    const std::string shortFile = dir_.path("short");
    imgtest::writeFile(shortFile, half);
    ztImageTile *t = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    t->setFileName(shortFile.c_str());
    EXPECT_EQ(t->load(), 100);
    EXPECT_TRUE(cap.has("Normal Read of file " + shortFile + " failed"));
    EXPECT_TRUE(cap.has("Only Read 100 of 256 Texels"));
    EXPECT_FALSE(t->isValid());
    EXPECT_EQ(t->getDefaultTileMode(), 1);
    cap.clear();
    EXPECT_EQ(t->getValidSubTile(3, 2, 0), nullptr);
    EXPECT_TRUE(cap.has("Giving up on tile read of tile " + shortFile + " - 3 2 0"));
    t->setDefaultTile(dflt);
    EXPECT_EQ(t->getValidSubTile(3, 2, 0), dflt->getSubTile(3, 2, 0));
    // The default tile stands in at this tile's offset of the texel;
    // texels too far off for any offset are none of its texels.
    t->setOrigin(100, 200, 0);
    EXPECT_EQ(t->getValidSubTile(103, 202, 0), (char *)dflt->getMem() + (2 * 16 + 3) * 3);
    cap.clear();
    EXPECT_EQ(t->getValidSubTile(INT_MIN, 0, 0), nullptr);
    EXPECT_TRUE(cap.has("Giving up on tile read of tile " + shortFile + " - " +
                        std::to_string(INT_MIN) + " 0 0"));
    drop(t);

    // A missing file: no texels, the default tile mode set.
    t = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    t->setFileName(dir_.path("missing").c_str());
    EXPECT_EQ(t->load(), 0);
    EXPECT_EQ(t->getDefaultTileMode(), 1);
    drop(t);

    // A pipe for a file: read as a file too short (no wait for a writer).
    const std::string fifo = dir_.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    t = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    t->setFileName(fifo.c_str());
    cap.clear();
    alarm(30);
    EXPECT_EQ(t->load(), 0);
    alarm(0);
    EXPECT_TRUE(cap.has("Only Read 0 of 256 Texels"));
    drop(t);

    // No file name: reported, then the read fails like a missing file.
    t = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    t->setFileName(NULL);
    cap.clear();
    EXPECT_EQ(t->load(), 0);
    EXPECT_TRUE(cap.has("ztImageTile::ReadNormal(); read aborted, no filename"));
    drop(t);

    // File texels larger than memory texels.
    t = tileOf(g, 0, 0, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE);
    t->setFileImageFormat(GL_RGB);
    cap.clear();
    EXPECT_EQ(t->load(), 0);
    EXPECT_TRUE(cap.contains("file texels of 3 bytes do not fit memory texels of 1 bytes"));
    drop(t);

    // A memory block smaller than its stated size, read without the clean
    // that would replace it: the read is refused.
    t = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    t->setMemInfo(16, 0);
    t->qv_clean();
    t->setMem(ztMemory::malloc(16 + 300), 1 << 20);
    cap.clear();
    EXPECT_EQ(ztImageTile::ReadNormal(t, 256), 0);
    EXPECT_TRUE(cap.contains("holds 300 bytes, fewer than the 768 the read needs"));
    EXPECT_EQ(ztImageTile::ReadNormal(t, 100), 100) << "what fits is read";
    // The usable size of the block the tile has is set anew.
    t->setMem(t->getUnalignedMem(), 100);
    cap.clear();
    EXPECT_EQ(ztImageTile::ReadNormal(t, 100), 0);
    EXPECT_TRUE(cap.contains("holds 84 bytes, fewer than the 300 the read needs"));
    // A pointer that is no memory block is not taken.
    int local[64];
    cap.clear();
    t->setMem(local);
    EXPECT_TRUE(cap.contains("is not a memory block; ignored"));
    drop(t);

    // Reads of negative counts or sizes are refused.
    t = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    cap.clear();
    t->qv_clean();
    EXPECT_EQ(ztImageTile::ReadNormal(t, -5), 0);
    EXPECT_TRUE(cap.contains("do not fit tile"));
    t->setSize(-1, 4, 1);
    EXPECT_TRUE(cap.has("ztImageTile::setSize() - size (-1,4,1) refused"));
    // So are sizes of more texels than a count holds.
    t->setSize(1 << 30, 1 << 30, 1 << 30);
    EXPECT_TRUE(cap.has("ztImageTile::setSize() - size (1073741824,1073741824,1073741824) refused"));
    t->setSize(1 << 16, 1 << 15, 1);
    EXPECT_TRUE(cap.has("ztImageTile::setSize() - size (65536,32768,1) refused"));
    EXPECT_EQ(t->getTotalBytes(), 16 * 16 * 3);
    drop(t);
    dflt->unrefDelete();
}

// Memory: provided once, realloc'd in place of a small block, counting
// the alignment slack, recycled through the memory queue.
TEST_F(ImageTile, MemoryIsProvidedAlignedAndRecycled)
{
    const Grid g = makeGrid(dir_, "m", 16, 8, 1, 1, 1, 1, 3, 0, 4);
    const Bytes want = g.tileBytes(0, 0, 0);
    const long long total = 16 * 8 * 3;

    // A block that starts on the boundary: the texels start one full
    // alignment further on.
    ztImageTile *t = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    t->setMemInfo(16, 0);
    void *exact = ztMemory::malloc((unsigned)(total + 16));
    ASSERT_EQ((uintptr_t)exact % 16, 0u);
    t->setMem(exact);
    EXPECT_EQ(t->getMem(), (char *)exact + 16);
    EXPECT_EQ(t->load(), 128);
    EXPECT_EQ(t->getUnalignedMem(), exact) << "large enough: kept";
    EXPECT_EQ(memOf(t, total), want);
    drop(t);

    // Blocks too small, even one of exactly the texel bytes (the slack
    // would push the last texels out): each is grown, and the grown block
    // is the tile's with the one reference.
    for (long long bytes : {40LL, total}) {
        t = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
        t->setMemInfo(16, 0);
        t->setMem(ztMemory::malloc((unsigned)bytes));
        EXPECT_EQ(t->load(), 128) << bytes;
        EXPECT_GE(ztMemory::getSize(t->getUnalignedMem()), (unsigned)(total + 16)) << bytes;
        EXPECT_EQ(ztMemory::getRef(t->getUnalignedMem()), 1) << bytes;
        EXPECT_EQ(memOf(t, total), want) << bytes;
        drop(t);
    }

    // A block too small that another holder also references is not grown
    // under it: the tile lets go of it and takes a new block, whether the
    // block was its own or came from the memory queue.
    for (bool fromQueue : {false, true}) {
        const char *how = fromQueue ? "from the memory queue" : "its own";
        unsigned char *shared = (unsigned char *)ztMemory::malloc(40);
        memset(shared, 0x5a, 40);
        ztMemory::ref(shared); // the application's reference
        ztQueue *q = nullptr;
        t = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
        t->setMemInfo(16, 0);
        if (fromQueue) {
            q = new ztQueue;
            q->ref();
            q->insert(shared);
            t->setMemQueue(q);
        } else {
            t->setMem(shared);
        }
        EXPECT_EQ(t->load(), 128) << how;
        EXPECT_NE(t->getUnalignedMem(), (void *)shared) << how;
        EXPECT_EQ(ztMemory::getRef(t->getUnalignedMem()), 1) << how;
        EXPECT_EQ(memOf(t, total), want) << how;
        EXPECT_EQ(ztMemory::getRef(shared), 1) << how;
        EXPECT_EQ(shared[39], 0x5a) << how;
        if (q != nullptr) {
            EXPECT_EQ(q->getNum(), 0) << how;
            t->setMemQueue(NULL);
            q->unrefDelete();
        }
        drop(t);
        ztMemory::unrefDelete(shared);
    }

    // The memory queue: a tile gives its block back there, and the next
    // tile using the queue takes it instead of allocating.
    ztQueue *q = new ztQueue;
    q->ref();
    ztImageTile *a = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    a->setMemQueue(q);
    ASSERT_EQ(a->load(), 128);
    void *block = a->getUnalignedMem();
    a->freeMem();
    EXPECT_EQ(q->getNum(), 1);
    EXPECT_EQ(ztMemory::getRef(block), 0);
    ztImageTile *b = new ztImageTile;
    b->copy(a);
    EXPECT_EQ(b->getMemQueue(), q);
    EXPECT_EQ(b->load(), 128);
    EXPECT_EQ(b->getUnalignedMem(), block);
    EXPECT_EQ(q->getNum(), 0);
    EXPECT_EQ(memOf(b, total), want);
    // Without the queue flag the block is released instead.
    b->setUseMemQueue(0);
    b->freeMem();
    EXPECT_EQ(q->getNum(), 0);
    // A block another holder still references is only released: queued,
    // the next tile would write into memory its holder still uses.
    unsigned char *kept = (unsigned char *)ztMemory::malloc((unsigned)(total + 16));
    ztMemory::ref(kept); // the application's reference
    a->setMem(kept);
    a->freeMem();
    EXPECT_EQ(q->getNum(), 0);
    EXPECT_EQ(ztMemory::getRef(kept), 1);
    EXPECT_EQ(a->getUnalignedMem(), nullptr);
    ztMemory::unrefDelete(kept);
    // The tiles' references on the queue are their owner's to release.
    a->setMemQueue(NULL);
    b->setMemQueue(NULL);
    drop(a);
    drop(b);
    EXPECT_EQ(q->getRef(), 1);
    q->unrefDelete();
}

#ifdef ZT_TEST_ASAN
namespace {

// Runs the current test again in a process whose allocator refuses blocks
// above 1 MiB, and checks that run. Answers true in that second run, which
// does the test's work, and false in the first.
bool inSmallAllocationRun()
{
    const char *marker = "ZT_TEST_SMALL_ALLOCATIONS=1";
    if (getenv("ZT_TEST_SMALL_ALLOCATIONS") != nullptr) {
        EXPECT_EQ(ztMemory::malloc(2u << 20), nullptr) << "the allocator took a 2 MiB block";
        return true;
    }
    std::vector<std::string> env;
    const char *asan = getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                  ":allocator_may_return_null=1:max_allocation_size_mb=1");
    env.push_back(marker);
    for (char **e = environ; *e != nullptr; e++)
        if (strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
            env.push_back(*e);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char self[] = "/proc/self/exe";
    char *argv[] = {self, &filter[0], nullptr};
    pid_t pid;
    int status = 0;
    EXPECT_EQ(posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()), 0);
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second run failed (its output is above)";
    return false;
}

// A ring of 65536 slots (512 KiB) holding all it can: taking one more
// element needs 1 MiB and more, which the second run refuses.
ztQueue *fullQueue()
{
    ztQueue *q = new ztQueue((int)sizeof(void *), 65536);
    q->ref();
    for (intptr_t i = 1; i < 65536; i++)
        q->insert((void *)i);
    EXPECT_EQ(q->getNum(), 65535);
    return q;
}

} // namespace
#endif

// A memory queue that cannot grow to take a block back: the block is
// freed, not lost. Allocations fail only in a second run of this test whose
// allocator refuses blocks above 1 MiB.
TEST_F(ImageTile, ABlockAFullMemoryQueueCannotTakeIsFreed)
{
#ifndef ZT_TEST_ASAN
    GTEST_SKIP() << "needs an allocator that can be told to refuse large blocks";
#else
    if (!inSmallAllocationRun())
        return;
    NotifyCapture cap;
    ztQueue *q = fullQueue();
    ztImageTile *t = new ztImageTile;
    void *block = ztMemory::malloc(1000);
    t->setMem(block);
    t->setMemQueue(q);
    t->freeMem();
    EXPECT_EQ(q->getNum(), 65535);
    EXPECT_TRUE(cap.contains("Unable to allocate"));
    EXPECT_EQ(t->getUnalignedMem(), nullptr);
    EXPECT_TRUE(__asan_address_is_poisoned(block)) << "the block was neither queued nor freed";
    t->setMemQueue(NULL);
    drop(t);
    q->unrefDelete();
#endif
}

// A read queue that cannot grow to take a load: the tile is read at once,
// as without a queue, and keeps no reference for the queue.
TEST_F(ImageTile, ALoadAFullReadQueueCannotTakeIsReadAtOnce)
{
#ifndef ZT_TEST_ASAN
    GTEST_SKIP() << "needs an allocator that can be told to refuse large blocks";
#else
    if (!inSmallAllocationRun())
        return;
    const Grid g = makeGrid(dir_, "f", 8, 8, 1, 1, 1, 1, 3, 0, 8);
    NotifyCapture cap;
    ztQueue *q = fullQueue();
    ztImageTile *t = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    t->ref();
    t->setReadQueue(q);
    EXPECT_EQ(t->load(), 64);
    EXPECT_TRUE(cap.contains("Unable to allocate"));
    EXPECT_EQ(q->getNum(), 65535);
    EXPECT_EQ(t->isLoading(), 0);
    EXPECT_TRUE(t->isValid());
    EXPECT_EQ(memOf(t, 64 * 3), g.tileBytes(0, 0, 0));
    EXPECT_EQ(t->getRef(), 1) << "no reference left for a queue that does not hold the tile";
    t->unrefDelete();
    while (q->remove() != nullptr) {
    }
    q->unrefDelete();
#endif
}

namespace {

// A read queue and n tiles of the grid's first row that it serves, each
// held by the test (one reference on every object).
ztQueue *readQueueOf(const Grid &g, ztImageTile **tiles, int n)
{
    ztQueue *q = new ztQueue;
    q->ref();
    for (int i = 0; i < n; i++) {
        tiles[i] = tileOf(g, i, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
        tiles[i]->ref();
        tiles[i]->setReadQueue(q);
    }
    return q;
}

} // namespace

// Read queues are served in the calling process: by ProcessOneRead on
// each element, or by getValidSubTile for the tile it needs.
TEST_F(ImageTile, ReadQueuesAreServedByTheirCaller)
{
    const Grid g = makeGrid(dir_, "q", 8, 8, 1, 3, 1, 1, 3, 0, 5);
    ztImageTile *tiles[3];
    ztQueue *q = readQueueOf(g, tiles, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(tiles[i]->load(), 0);
        EXPECT_EQ(tiles[i]->isLoading(), 64);
        EXPECT_EQ(tiles[i]->getRef(), 2) << "the queue holds one";
    }
    EXPECT_EQ(q->getSortFunc(), &ztImageTile::sortFunc);
    EXPECT_EQ(q->getNum(), 3);

    // The code that needs tile 1 reads it now; its element stays queued.
    EXPECT_EQ(memcmp(tiles[1]->getValidSubTile(9, 1, 0), g.texel(9, 1, 0), 3), 0);
    EXPECT_EQ(tiles[1]->isLoading(), 0);

    // The sort function drops tile 1 (nothing left to load) and orders the
    // others by priority, highest first.
    tiles[0]->setPriority(1);
    tiles[2]->setPriority(9);
    ztList *list = new ztList(sizeof(void *), 4);
    for (int i = 0; i < 3; i++)
        list->add(tiles[i]);
    // A dropped tile only the queue held goes (the leak checker watches).
    ztImageTile *dropped = new ztImageTile;
    dropped->ref();
    list->add(dropped);
    ztQueueSortFuncData data = {list, 0, 0, 3, 0, 2, 5};
    ztImageTile::sortFunc(&data);
    ASSERT_EQ(list->getNum(), 2);
    EXPECT_EQ(list->get(0), tiles[2]);
    EXPECT_EQ(list->get(1), tiles[0]);
    EXPECT_EQ(tiles[1]->getRef(), 1) << "its queue reference released";
    tiles[1]->ref(); // the queue still names it below
    delete list;

    // Serving the queue: each element read (or, for tile 1, just given
    // back) and its reference released.
    const int want[3] = {64 * 3, 0, 64 * 3};
    for (int i = 0; i < 3; i++) {
        void *e = q->remove();
        ASSERT_EQ(e, tiles[i]);
        EXPECT_EQ(ztImageTile::ProcessOneRead(e), want[i]) << i;
        EXPECT_TRUE(tiles[i]->isValid()) << i;
        EXPECT_EQ(tiles[i]->getRef(), 1) << i;
        EXPECT_EQ(memOf(tiles[i], 64 * 3), g.tileBytes(i, 0, 0)) << i;
    }
    EXPECT_EQ(q->remove(), nullptr);

    // The stop element a queue sends its service is answered without a
    // read, like an empty one.
    q->signalAllServiceProcs(1, ZT_QUEUE_STOP);
    EXPECT_EQ(ztImageTile::ProcessOneRead(q->remove()), 0);
    EXPECT_EQ(ztImageTile::ProcessOneRead(NULL), 0);

    // A tile only its queue still holds goes once served (the leak checker
    // would report it otherwise).
    ztImageTile *orphan = tileOf(g, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    orphan->setReadQueue(q);
    orphan->load();
    EXPECT_EQ(orphan->getRef(), 1);
    EXPECT_EQ(ztImageTile::ProcessOneRead(q->remove()), 64 * 3);

    for (ztImageTile *t : tiles)
        t->unrefDelete();
    EXPECT_EQ(q->getRef(), 1);
    q->unrefDelete();

    // The global read queue.
    ztQueue *global = ztGetGlobalReadQueue();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(ztGetGlobalReadQueue(), global);
    EXPECT_EQ(ztCurReadQueue, global);
    EXPECT_EQ(global->getNumServiceProcs(), 1);
    ztDeleteGlobalReadQueue();
    EXPECT_EQ(ztCurReadQueue, nullptr);
    ztQueue *again = ztGetGlobalReadQueue();
    EXPECT_EQ(again->getNumServiceProcs(), 1) << "a new queue with its service";
    ztDeleteGlobalReadQueue();
}

// The stop element a queue sends its service, in a sort-mode read queue:
// served before any tile, as it would be without sorting (tiles follow,
// lowest value first). NULL is dropped.
TEST_F(ImageTile, TheStopElementPassesASortedReadQueueFirst)
{
    const Grid g = makeGrid(dir_, "s", 8, 8, 1, 3, 1, 1, 3, 0, 7);
    ztImageTile *tiles[3];
    ztQueue *q = readQueueOf(g, tiles, 3);
    const int prio[3] = {5, 1, 9};
    for (int i = 0; i < 3; i++) {
        tiles[i]->setPriority(prio[i]);
        tiles[i]->load();
    }

    // Called by hand: stop elements end the list, in their order.
    ztList *list = new ztList(sizeof(void *), 4);
    void *in[6] = {ZT_QUEUE_STOP, tiles[0], NULL, tiles[2], ZT_QUEUE_STOP, tiles[1]};
    for (void *e : in)
        list->add(e);
    ztQueueSortFuncData data = {list, 0, 0, 3, 0, 2, 5};
    ztImageTile::sortFunc(&data);
    ASSERT_EQ(list->getNum(), 5);
    const void *order[5] = {tiles[2], tiles[0], tiles[1], ZT_QUEUE_STOP, ZT_QUEUE_STOP};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(list->get(i), order[i]) << i;
    delete list;

    // Through the queue's sort pass.
    q->setInputRange(0, 10);
    q->setOutputRange(10, 10);
    ASSERT_EQ(q->setSortMode(1), 1);
    q->signalAllServiceProcs(2, ZT_QUEUE_STOP);
    q->notifySortProc();
    const void *want[5] = {ZT_QUEUE_STOP, ZT_QUEUE_STOP, tiles[1], tiles[0], tiles[2]};
    for (int i = 0; i < 5; i++) {
        void *e = q->remove();
        EXPECT_EQ(e, want[i]) << i;
        ztImageTile::ProcessOneRead(e);
    }
    EXPECT_EQ(q->remove(), nullptr);
    for (ztImageTile *t : tiles) {
        EXPECT_TRUE(t->isValid());
        EXPECT_EQ(t->getRef(), 1);
        t->unrefDelete();
    }
    EXPECT_EQ(q->getRef(), 1);
    q->unrefDelete();
}

// A read queue destroyed while it still holds tiles, in its ring, its sort
// list or its output queue, gives back the reference each queued load took
// and drops those loads; a tile loading through another queue now keeps
// its load. A queue sorted otherwise leaves its elements alone.
TEST_F(ImageTile, AReadQueueDestroyedWithTilesGivesBackTheirReferences)
{
    const Grid g = makeGrid(dir_, "d", 8, 8, 1, 4, 1, 1, 3, 0, 9);
    ztImageTile *tiles[3];
    ztQueue *q = readQueueOf(g, tiles, 3);
    // One tile in the output queue, one in the sort list, one in the ring.
    tiles[0]->load();
    tiles[1]->load();
    q->setOutputRange(1, 1);
    ASSERT_EQ(q->setSortMode(1), 1);
    q->notifySortProc();
    tiles[2]->load();
    // A tile only the queue holds (the leak checker watches it).
    ztImageTile *orphan = tileOf(g, 3, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    orphan->setReadQueue(q);
    orphan->load();
    orphan->setReadQueue(NULL);
    // A tile queued here, then loading through another queue.
    ztQueue *other = new ztQueue;
    other->ref();
    ztImageTile *moved = tileOf(g, 3, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    moved->ref();
    moved->setReadQueue(q);
    moved->load();
    moved->setReadQueue(other);
    moved->load();
    EXPECT_EQ(moved->getRef(), 3);
    for (ztImageTile *t : tiles) {
        t->setReadQueue(NULL);
        EXPECT_EQ(t->getRef(), 2);
    }
    EXPECT_EQ(q->getRef(), 1) << "only the test holds the queue";

    q->unrefDelete();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(tiles[i]->getRef(), 1) << i;
        EXPECT_EQ(tiles[i]->isLoading(), 0) << i;
        tiles[i]->unrefDelete();
    }
    EXPECT_EQ(moved->getRef(), 2);
    EXPECT_EQ(moved->isLoading(), 64);
    EXPECT_EQ(ztImageTile::ProcessOneRead(other->remove()), 64 * 3);
    EXPECT_EQ(moved->getRef(), 1);
    moved->unrefDelete();
    other->unrefDelete();

    // A queue of plain pointers: a tile's pointer in it is no reference.
    ztQueue *plain = new ztQueue;
    plain->ref();
    ztImageTile *named = new ztImageTile;
    named->ref();
    plain->insert(named);
    plain->insert((void *)(intptr_t)12345);
    plain->unrefDelete();
    EXPECT_EQ(named->getRef(), 1);
    named->unrefDelete();
}

TEST_F(ImageTile, CopyCompareAndPrint)
{
    const Grid g = makeGrid(dir_, "c", 8, 8, 1, 2, 1, 1, 3, 0, 6);
    ztImageTile *a = tileOf(g, 1, 0, 0, GL_RGB, GL_UNSIGNED_BYTE);
    ztQueue *q = new ztQueue;
    q->ref();
    ztImageTile *dflt = new ztImageTile;
    dflt->ref();
    a->setReadQueue(q);
    a->setDefaultTile(dflt);
    a->setPriority(3);
    a->setName("tile a");
    a->setReadQueue(NULL);
    ASSERT_EQ(a->load(), 64);
    a->setReadQueue(q);

    ztImageTile *b = new ztImageTile;
    EXPECT_EQ(b->copy(a), 1);
    EXPECT_FALSE(b->isValid());
    EXPECT_EQ(b->getValidTexels(), 0);
    EXPECT_EQ(b->getMem(), nullptr) << "memory is not copied";
    EXPECT_EQ(b->getReadQueue(), q);
    EXPECT_EQ(b->getDefaultTile(), dflt);
    EXPECT_EQ(q->getRef(), 3);
    EXPECT_EQ(dflt->getRef(), 3);
    EXPECT_STREQ(b->getFileName(), g.tiles.c_str());
    EXPECT_NE(b->getDirty() & 0x2, 0);
    EXPECT_NE(a->compare(b), 0) << "valid texels differ";
    b->setReadQueue(NULL);
    EXPECT_EQ(b->load(), 64);
    b->setReadQueue(q);
    // Equal but for the memory blocks, which order by address.
    EXPECT_EQ(a->compare(b), a->getUnalignedMem() < b->getUnalignedMem() ? -1 : 1);
    b->setPriority(4);
    EXPECT_EQ(a->compare(b), -1);
    b->setPriority(2);
    EXPECT_EQ(a->compare(b), 1);

    const std::string out = tiletest::printed(a, "> ");
    char head[64];
    snprintf(head, sizeof head, "> ztImageTile: %p\n", (void *)a);
    EXPECT_EQ(out.rfind(head, 0), 0u) << out;
    for (const char *line :
         {"> ztImageTile: name = tile a\n", "> ztImageTile: tile origin = (8,0,0)\n",
          "> ztImageTile: tile size = (8,8,1)\n", "> ztImageTile: image is Valid\n",
          "> ztImageTile: loaded texels bytes = 64\n",
          "> ztImageTile: origin in this file = (1,0,0)\n",
          "> ztImageTile: tiles in this file = (2,1,1)\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;

    drop(a);
    drop(b);
    EXPECT_EQ(q->getRef(), 1);
    EXPECT_EQ(dflt->getRef(), 1);
    q->unrefDelete();
    dflt->unrefDelete();
}

} // namespace
