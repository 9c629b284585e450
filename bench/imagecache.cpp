// Image caches: one apply per frame of a cache whose centre moves a fixed
// step each frame (1 to 64 texels), against the bare OpenGL uploads of
// the same newly exposed texels (glTexSubImage2D from memory), timed
// alternately in one run; and the allocations of an apply after warm-up:
// the cache's own (goal 0), counted while its loads are recorded into a
// display list, and those of an apply that loads at once, beside those of
// the bare uploads (what OpenGL itself takes).
//
// The cache: a 2048 x 2048 RGB image in 128 x 128 tiles (one file each),
// a 512 x 512 texture region in a 512 x 512 texture, a 6 x 6 tile memory
// region; the centre moves diagonally and turns back at the image's
// edges, so tiles are read and recycled as the region moves.
#include <qv.h>

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "alloccount.h"
#include "benchgl.h"

namespace {

const int kImage = 2048, kTile = 128, kTex = 512, kMem = 6;

struct Scene {
    bool ok = false;
    std::string dir;
    ztImageCache *cache = nullptr;
    ztTexture *tex = nullptr;
    GLuint plainTex = 0;
    std::vector<unsigned char> texels; // a source for the bare uploads

    Scene()
    {
        qvInit();
        if (!benchGLWindow())
            return;

        // The tile files.
        dir = benchScratchDir("zt-bench-cache");
        if (dir.empty())
            return;
        std::vector<unsigned char> tile((size_t)kTile * kTile * 3);
        for (int t = 0; t < kImage / kTile; t++)
            for (int s = 0; s < kImage / kTile; s++) {
                for (size_t i = 0; i < tile.size(); i++)
                    tile[i] = (unsigned char)((i + s * 31 + t * 17) * 2654435761u >> 13);
                char name[512];
                snprintf(name, sizeof name, "%s/img.%d.r%03d.c%03d.raw888", dir.c_str(), kImage,
                         t, s);
                FILE *f = fopen(name, "wb");
                if (!f)
                    return;
                fwrite(tile.data(), 1, tile.size(), f);
                fclose(f);
            }

        // The destination texture and the cache.
        tex = ztNewTex(nullptr);
        tex->ref();
        auto *image = (unsigned int *)ztMemory::calloc(1, kTex * kTex * 3);
        tex->setImage(image, 3, kTex, kTex, 1);
        tex->setFilter(ZTTEX_MINFILTER, ZTTEX_POINT);
        tex->setFilter(ZTTEX_MAGFILTER, ZTTEX_POINT);
        tex->setFormat(ZTTEX_INTERNAL_FORMAT, GL_RGB8);
        tex->format();
        cache = new ztImageCache;
        cache->ref();
        cache->setName((dir + "/img").c_str());
        cache->setImageSize(kImage, kImage, 1);
        ztImageTile *proto = new ztImageTile;
        proto->setSize(kTile, kTile, 1);
        cache->setProtoTile(proto);
        delete proto;
        cache->setTexSize(kTex, kTex, 1);
        cache->setTex(tex, 0, 0);
        cache->setTexRegionSize(kTex, kTex, 1);
        cache->setMemRegionSize(kMem, kMem, 1);

        // A plain texture of the same size for the bare uploads.
        plainTex = benchPlainTexture(kTex);
        texels.assign((size_t)kTex * kTex * 3, 7);
        ok = glGetError() == GL_NO_ERROR;
    }

    ~Scene()
    {
        if (cache)
            cache->unrefDelete(); // and its texture
        benchRemoveDir(dir);
    }

    // Centres the cache's regions on (x, y) and applies it.
    void applyAt(int x, int y)
    {
        cache->setTexRegionOrg(x - kTex / 2, y - kTex / 2, 0);
        cache->setMemRegionOrg(x / kTile - kMem / 2, y / kTile - kMem / 2, 0);
        cache->apply();
    }

    // The bare uploads of the texels a diagonal step of k exposes: a
    // k-wide column and a k-tall row of the region.
    void plainUploads(int k)
    {
        glBindTexture(GL_TEXTURE_2D, plainTex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, k, kTex, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        glTexSubImage2D(GL_TEXTURE_2D, 0, k, 0, kTex - k, k, GL_RGB, GL_UNSIGNED_BYTE,
                        texels.data());
    }
};

Scene &scene()
{
    static Scene s;
    return s;
}

// The centre of frame i for a step of k: diagonal, back and forth between
// the image's edges.
int centreOf(long i, int k)
{
    const int lo = kTex / 2, hi = kImage - kTex / 2;
    const long span = hi - lo, at = (i * k) % (2 * span);
    return (int)(lo + (at < span ? at : 2 * span - at));
}

void BM_ApplyPerFrame(benchmark::State &state)
{
    Scene &sc = scene();
    if (!sc.ok) {
        state.SkipWithError("no GL context or no tile files");
        return;
    }
    const int k = (int)state.range(0);
    // Warm-up: a whole trip there and back fills the heaps.
    const long trip = 2 * (kImage - kTex) / k + 2;
    long frame = 0;
    for (; frame < trip; frame++)
        sc.applyAt(centreOf(frame, k), centreOf(frame, k));
    glFinish();

    double cacheTime = 0, plainTime = 0;
    long allocs = 0, plainAllocs = 0, frames = 0;
    for (auto _ : state) {
        for (int order = 0; order < 2; order++) {
            if (((frames + order) & 1) == 0) {
                const int c = centreOf(frame++, k);
                const long a0 = allocations;
                const double t0 = benchNow();
                sc.applyAt(c, c);
                glFinish();
                cacheTime += benchNow() - t0;
                allocs += allocations - a0;
            } else {
                const long a0 = allocations;
                const double t0 = benchNow();
                sc.plainUploads(k);
                glFinish();
                plainTime += benchNow() - t0;
                plainAllocs += allocations - a0;
            }
        }
        frames++;
    }
    // The cache's own allocations: the same applies recorded into a
    // display list (no OpenGL call is made while recording), the list
    // replayed afterwards.
    ztDispList *dl = new ztDispList(ZTDL_FLAT, 4096);
    long ownAllocs = 0, recorded = 0;
    for (; recorded < trip; recorded++) {
        const int c = centreOf(frame++, k);
        dl->reset();
        const long a0 = allocations;
        dl->open();
        sc.applyAt(c, c);
        ztDispList::close();
        if (recorded >= trip / 2) // after the list's own chunks exist
            ownAllocs += allocations - a0;
        dl->draw();
    }
    delete dl;
    state.counters["own_allocs_per_apply"] = (double)ownAllocs / (recorded - trip / 2);
    state.counters["us_per_apply"] = cacheTime / frames * 1e6;
    state.counters["us_per_plain"] = plainTime / frames * 1e6;
    state.counters["apply_over_plain"] = cacheTime / plainTime;
    state.counters["allocs_per_apply_with_gl"] = (double)allocs / frames;
    state.counters["gl_allocs_per_plain"] = (double)plainAllocs / frames;
    state.counters["texels_per_frame"] = 2.0 * k * kTex - (double)k * k;
}

BENCHMARK(BM_ApplyPerFrame)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
