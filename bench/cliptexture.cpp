// Clip textures under a load budget: a clip texture's centre moves a
// fixed step each frame and every frame updates (memory regions, then
// texture regions within the budget). For each budget the run reports
// the most any frame loaded against the budget (goal: at most 1), the
// mean, the share of frames dynamic texture resolution cut, and the time
// of an update against bare uploads of the same texels (glTexSubImage2D
// from memory), timed alternately in one run.
//
// The clip texture: a 2048 x 2048 RGB image, clip size 256, so three
// clipped levels (2048, 1024, 512 texels a side) in 64 x 64 tiles (one
// file each), memory regions of 6 x 6 tiles, each level loading into a
// 256 x 256 texture of its own; the centre moves diagonally 16 texels a
// frame and turns back at the image's edges.
#include <qv.h>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "benchgl.h"

namespace {

const int kImage = 2048, kClip = 256, kTile = 64, kMem = 6, kLevels = 3, kStep = 16;
// Time units a texel of RGB costs without a cost table.
const double kCostPerTexel = 3.0 / 2000000.0;

struct Scene {
    bool ok = false;
    std::string dir;
    ztClipTexture *clip = nullptr;
    ztStats *stats = nullptr;
    GLuint plainTex = 0;
    std::vector<unsigned char> texels; // a source for the bare uploads

    Scene()
    {
        qvInit();
        if (!benchGLWindow())
            return;

        dir = benchScratchDir("zt-bench-clip");
        if (dir.empty())
            return;
        clip = new ztClipTexture;
        clip->ref();
        clip->setVirtualSize(kImage, kImage, 1);
        clip->setClipSize(kClip);
        if (clip->getNumClippedLevels() != kLevels)
            return;
        std::vector<unsigned char> tile((size_t)kTile * kTile * 3);
        for (int l = 0; l < kLevels; l++) {
            const int side = kImage >> l;
            const std::string name = dir + "/l" + std::to_string(l);
            for (int t = 0; t < side / kTile; t++)
                for (int s = 0; s < side / kTile; s++) {
                    for (size_t i = 0; i < tile.size(); i++)
                        tile[i] = (unsigned char)((i + s * 31 + t * 17 + l) * 2654435761u >> 13);
                    char file[512];
                    snprintf(file, sizeof file, "%s.%d.r%03d.c%03d.raw888", name.c_str(), side,
                             t, s);
                    FILE *f = fopen(file, "wb");
                    if (!f)
                        return;
                    fwrite(tile.data(), 1, tile.size(), f);
                    fclose(f);
                }
            // The level's destination texture.
            ztTexture *tex = ztNewTex(nullptr);
            tex->ref();
            auto *image = (unsigned int *)ztMemory::calloc(1, kClip * kClip * 3);
            tex->setImage(image, 3, kClip, kClip, 1);
            tex->setFilter(ZTTEX_MINFILTER, ZTTEX_POINT);
            tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
            tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
            tex->format();
            ztImageCache *cache = new ztImageCache;
            cache->setName(name.c_str());
            cache->setImageSize(side, side, 1);
            ztImageTile *proto = new ztImageTile;
            proto->setSize(kTile, kTile, 1);
            cache->setProtoTile(proto);
            delete proto;
            cache->setTexSize(kClip, kClip, 1);
            cache->setTex(tex, 0, 0);
            cache->setMemRegionSize(kMem, kMem, 1);
            clip->setLevel(l, cache);
        }
        stats = ztNewStats(nullptr);
        stats->ref();
        stats->setClass(ZTSTATS_TEXLOAD, ZTSTATS_ON);

        plainTex = benchPlainTexture(kClip);
        texels.assign((size_t)kClip * kClip * 3, 7);
        ok = glGetError() == GL_NO_ERROR;
    }

    ~Scene()
    {
        if (clip)
            clip->unrefDelete(); // its caches and their textures
        if (stats)
            stats->unrefDelete();
        benchRemoveDir(dir);
    }

    // One frame at centre (x, y): answers the texels it loaded.
    double frameAt(int x, int y)
    {
        stats->open(ZTSTATS_TEXLOAD);
        const float before = stats->texLoads.w[ZTST_TEXELS];
        clip->setCenter(x, y, 0);
        clip->clean();
        clip->update();
        ztStats::close(ZTSTATS_TEXLOAD);
        return (double)(stats->texLoads.w[ZTST_TEXELS] - before);
    }

    // Bare uploads of n texels: whole rows of the texture, then a part row.
    void plainUploads(long n)
    {
        glBindTexture(GL_TEXTURE_2D, plainTex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const int rows = (int)std::min<long>(n / kClip, kClip);
        if (rows > 0)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kClip, rows, GL_RGB, GL_UNSIGNED_BYTE,
                            texels.data());
        const int rest = (int)(n - (long)rows * kClip);
        if (rest > 0 && rows < kClip)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, rows, std::min(rest, kClip), 1, GL_RGB,
                            GL_UNSIGNED_BYTE, texels.data());
    }
};

Scene &scene()
{
    static Scene s;
    return s;
}

// The centre of frame i: diagonal, back and forth between the edges.
int centreOf(long i)
{
    const int lo = kClip / 2, hi = kImage - kClip / 2;
    const long span = hi - lo, at = (i * kStep) % (2 * span);
    return (int)(lo + (at < span ? at : 2 * span - at));
}

// Budget in texels of RGB per frame (the clip texture's time unit).
void BM_UpdateUnderBudget(benchmark::State &state)
{
    Scene &sc = scene();
    if (!sc.ok) {
        state.SkipWithError("no GL context or no tile files");
        return;
    }
    const double budgetTexels = (double)state.range(0);
    const float budget = (float)(budgetTexels * kCostPerTexel);
    // Warm-up with no limit: every region loaded, the heaps filled.
    sc.clip->setTexLoadTime(1000.0f);
    long frame = 0;
    for (int i = 0; i < 60; i++, frame++)
        sc.frameAt(centreOf(frame), centreOf(frame));
    sc.clip->setTexLoadTime(budget);
    for (int i = 0; i < 10; i++, frame++) // settle under the budget
        sc.frameAt(centreOf(frame), centreOf(frame));
    glFinish();

    double most = 0, total = 0, updateTime = 0, plainTime = 0;
    long frames = 0, cut = 0;
    for (auto _ : state) {
        const int c = centreOf(frame++);
        double t0 = benchNow();
        const double loaded = sc.frameAt(c, c);
        glFinish();
        updateTime += benchNow() - t0;
        t0 = benchNow();
        sc.plainUploads((long)loaded);
        glFinish();
        plainTime += benchNow() - t0;
        most = std::max(most, loaded);
        total += loaded;
        cut += sc.clip->getDTRLevelFloor() > 0;
        frames++;
    }
    state.counters["budget_texels"] = budgetTexels;
    state.counters["most_over_budget"] = most / budgetTexels;
    state.counters["mean_over_budget"] = total / frames / budgetTexels;
    state.counters["frames_cut"] = (double)cut / frames;
    state.counters["min_dtr_lod"] = sc.clip->getMinDTRLOD();
    state.counters["us_per_update"] = updateTime / frames * 1e6;
    state.counters["update_over_plain"] = plainTime > 0 ? updateTime / plainTime : 0.0;
}

BENCHMARK(BM_UpdateUnderBudget)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(16000)
    ->Arg(64000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
