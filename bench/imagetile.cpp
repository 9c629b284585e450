// Image tiles: reads of tiles from a tile file against plain reads of the
// same bytes (open, pread, close into a buffer), timed alternately in one
// run, and the allocations of a tile read after warm-up (goal 0).
//
// Each read is a tile being reconfigured for another place of the file
// (as an image cache reuses its tiles): a new origin and file tile, then
// load(), which restarts the tile and reads it into the memory it has.
#include <qv.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "alloccount.h"

namespace {

const int kTiles = 32;

// A file of kTiles tiles of n x n RGB texels behind a 64-byte header.
std::string makeFile(int n)
{
    const char *base = getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/zt-bench-tiles." +
                       std::to_string(n) + "." + std::to_string(getpid());
    FILE *f = fopen(path.c_str(), "wb");
    std::vector<unsigned char> bytes(64 + (size_t)kTiles * n * n * 3);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = (unsigned char)(i * 2654435761u >> 13);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The same bytes read plainly.
long long plainRead(const std::string &path, off_t offset, unsigned char *dst, size_t bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    long long done = 0;
    while (done < (long long)bytes) {
        ssize_t r = pread(fd, dst + done, bytes - done, offset + done);
        if (r <= 0)
            break;
        done += r;
    }
    close(fd);
    return done;
}

void BM_TileRead(benchmark::State &state)
{
    const int n = (int)state.range(0);
    static const bool inited = (qvInit(), true);
    (void)inited;
    const std::string path = makeFile(n);
    ztImageTile *tile = new ztImageTile;
    tile->ref();
    tile->setSize(n, n, 1);
    tile->setHeaderOffset(64);
    tile->setNumFileTiles(kTiles, 1, 1);
    tile->setFileName(path.c_str());
    const size_t bytes = (size_t)n * n * 3;
    std::vector<unsigned char> buffer(bytes);

    // Warm-up: the tile's memory and the file's pages.
    for (int i = 0; i < kTiles; i++) {
        tile->setOrigin(i * n, 0, 0);
        tile->setFileTile(i, 0, 0);
        tile->load();
        plainRead(path, 64 + (off_t)i * bytes, buffer.data(), bytes);
    }

    // The two reads alternate which goes first: the second finds the
    // caches warmer.
    double tileTime = 0, plainTime = 0;
    long allocs = 0, reads = 0;
    int i = 0;
    for (auto _ : state) {
        for (int order = 0; order < 2; order++) {
            const bool tileFirst = ((reads + order) & 1) == 0;
            if (tileFirst == (order == 0)) {
                const double t0 = now();
                const long a0 = allocations;
                tile->setOrigin(i * n, 0, 0);
                tile->setFileTile(i, 0, 0);
                int got = tile->load();
                allocs += allocations - a0;
                tileTime += now() - t0;
                benchmark::DoNotOptimize(got);
                if (got != n * n)
                    state.SkipWithError("short tile read");
            } else {
                const double t0 = now();
                long long plain = plainRead(path, 64 + (off_t)i * bytes, buffer.data(), bytes);
                plainTime += now() - t0;
                benchmark::DoNotOptimize(plain);
                if (plain != (long long)bytes)
                    state.SkipWithError("short plain read");
            }
        }
        reads++;
        i = (i + 1) % kTiles;
    }
    const double mb = (double)bytes * reads / 1e6;
    state.counters["tile_MBps"] = mb / tileTime;
    state.counters["plain_MBps"] = mb / plainTime;
    state.counters["tile_over_plain_time"] = tileTime / plainTime;
    state.counters["allocs_per_read"] = (double)allocs / (double)reads;
    tile->unrefDelete();
    unlink(path.c_str());
}

BENCHMARK(BM_TileRead)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
