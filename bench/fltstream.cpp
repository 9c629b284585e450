// Reading and converting an OpenFlight file of 10^5 faces (their vertex
// palette, faces and vertex lists) against reading its bytes alone: the
// swap pass's cost on top of the read (goal: within 2x).
#include "sidebyside.h"

#include "flt_files.h"
#include "stream/stream.h"

#include <ztMemory.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// Each face is a triangle with three vertices of its own, so the palette holds 300,000 vertices.
const int faces = 100000;

// The file, made once and removed at exit.
struct File {
    std::string path;
    File();
    ~File() { unlink(path.c_str()); }
};

File::File()
{
    using flttest::Rec;
    // The palette's length field counts its own 8 bytes plus 64 per vertex: 8 + 64 * 300,000 =
    // 19,200,008.
    std::vector<Rec> recs{flttest::header(), Rec(67, 8).u32(4, 8 + 64 * 3 * faces)};
    for (int i = 0; i < 3 * faces; i++)
        recs.push_back(Rec(70, 64).f64(8, i).f64(16, i * 0.5).f64(24, 1.0).f32(32, 0.0f)
                           .f32(36, 0.0f).f32(40, 1.0f).f32(44, 0.5f).f32(48, 0.25f));
    // This 10 record pairs with the 11 after the loop and encloses all the faces; the inner pair
    // encloses one face's vertex list.
    recs.push_back(Rec(10, 4));
    for (int i = 0; i < faces; i++) {
        recs.push_back(Rec(5, 80).u32(12, 0).u16(20, 1).u32(44, 0x10000000));
        recs.push_back(Rec(10, 4));
        // Vertices are named by byte offset from the palette's start, so face 1 uses 200, 264 and
        // 328, which are vertices 3 to 5.
        recs.push_back(Rec(72, 16).u32(4, 8 + 192 * i).u32(8, 72 + 192 * i).u32(12, 136 + 192 * i));
        recs.push_back(Rec(11, 4));
    }
    recs.push_back(Rec(11, 4));
    // A writable array, because mkstemp replaces the X's in place.
    char name[] = "/tmp/zt_fltstream_XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    path = name;
    const flttest::Bytes bytes = flttest::join(recs);
    // The temporary stream is flushed and closed when this statement ends, before anything reads
    // the file.
    std::ofstream(path, std::ios::binary)
        .write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

void BM_ReadAndConvert(benchmark::State &state)
{
    // Static, so repeated calls of the benchmark function reuse one file.
    static const File file;
    const std::string &path = file.path;
    double spent[2];
    long long size = 0;
    alternate(
        state,
        [&] {
            uint8_t *data = NULL;
            if (openFile(path.c_str(), &data, &size))
                ztFree(data);
        },
        [&] {
            uint8_t *image = loadFltFile(path.c_str(), &size);
            if (image == NULL)
                state.SkipWithError("the file was refused");
            ztFree(image);
        },
        spent);
    state.counters["bytes"] = (double)size;
    state.counters["convert_over_read"] = spent[1] / spent[0];
}

} // namespace

BENCHMARK(BM_ReadAndConvert)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
