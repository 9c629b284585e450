// A change of tile of a paged terrain at two sizes: the eye jumps between
// two windows of 32 by 32 tiles that do not overlap, and between two of 64
// by 64, so each jump requests every tile of the new window (1,024 and
// 4,096 requests, read from empty tile files). Counted: the time of one
// jump per request at each size, and their ratio ("x_64_per_32"; in
// proportion to the requests it stays near 1).
#include <zt.h>
#include <ztTerrain.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <fcntl.h>
#include <vector>

namespace {

// Standard output sent to /dev/null while it lives: the layout and the
// first requests print a line per cell and per holder.
struct Quiet {
    int saved;
    Quiet()
    {
        fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet()
    {
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

// One terrain of a LOD 0 tile and a LOD 1 grid of 2n by n tiles of 10
// units, paged through a window of n by n tiles.
struct Paged {
    int n;
    std::string dir;
    short page[2][2], total[2][2];
    float size[2][2];
    ztVec3 origin[2];
    ztTerrainLODRange ranges[2] = {{10.0f, 1.0f}, {10.0f, 1.0f}};
    ztTerrain *terrain;
    int side = 0;

    explicit Paged(int tiles) : n(tiles)
    {
        char pattern[] = "/tmp/zt_bench_pagingXXXXXX";
        dir = mkdtemp(pattern);
        const std::string prefix = dir + "/t";
        const int zero[2] = {0, 0};
        auto write = [&](int lod, int x, int y) {
            char name[512];
            snprintf(name, sizeof name, "%s%02d%03d%03d.asd", prefix.c_str(), lod, x, y);
            FILE *f = fopen(name, "wb");
            fwrite(zero, sizeof zero, 1, f);
            fclose(f);
        };
        write(0, 0, 0);
        for (int x = 0; x < 2 * n; x++)
            for (int y = 0; y < n; y++)
                write(1, x, y);
        const short half = (short)(n / 2);
        const short pages[2][2] = {{1, 1}, {half, half}};
        const short totals[2][2] = {{1, 1}, {(short)(2 * n), (short)n}};
        for (int i = 0; i < 2; i++)
            for (int a = 0; a < 2; a++) {
                page[i][a] = pages[i][a];
                total[i][a] = totals[i][a];
                size[i][a] = i == 0 ? 20.0f * (float)n : 10.0f;
            }
        origin[0] = origin[1] = ztVec3(0, 0, 0);
        terrain = new ((void *)NULL) ztTerrain;
        ztMemory::ref(terrain);
        terrain->setPageSize(page);
        terrain->setTotalTiles(total);
        terrain->setTileSize(size);
        terrain->setOrigin(origin);
        terrain->setPageFname((char *)strdup(prefix.c_str()));
        terrain->setMaxTileMemSize(1, 1);
        terrain->setAttr(ZTASD_ATTR_LOD_RANGES, 0, 2, ranges);
        Quiet quiet;
        terrain->configPaging();
        terrain->initPaging(1);
        jump(); // the holders are made here, once
    }
    ~Paged() { std::filesystem::remove_all(dir); }

    // The eye into the middle of the other window.
    void jump()
    {
        side = 1 - side;
        const float x = 10.0f * ((float)side * (float)n + (float)n / 2) + 5.0f;
        const float y = 10.0f * (float)n / 2 + 5.0f;
        terrain->setEyePoint(ztVec3(x, y, 0), ztVec3(0, 0, 0));
        terrain->pageTiles();
    }

    double timedJump()
    {
        const auto a = std::chrono::steady_clock::now();
        jump();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    }
};

void PageJump(benchmark::State &state)
{
    static const bool started = (ztInit(), ztConfig(), true);
    (void)started;
    Paged small(32), large(64);
    double tSmall = 0, tLarge = 0;
    long jumps = 0;
    for (auto _ : state) {
        // Both sizes in each round, the same load on the machine for both.
        for (int k = 0; k < 4; k++)
            tSmall += small.timedJump();
        tLarge += large.timedJump();
        jumps++;
    }
    const double perSmall = tSmall / (4.0 * (double)jumps) / (32.0 * 32.0);
    const double perLarge = tLarge / (double)jumps / (64.0 * 64.0);
    state.counters["us_per_request_32"] = 1e6 * perSmall;
    state.counters["us_per_request_64"] = 1e6 * perLarge;
    state.counters["x_64_per_32"] = perLarge / perSmall;
    state.counters["work_per_request_64"] =
        (double)large.terrain->getPageWork() / ((double)(jumps + 1) * 64.0 * 64.0);
}

} // namespace

BENCHMARK(PageJump)->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
