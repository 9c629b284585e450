// Fuzz target of the playback reader of multiprocess clip textures: any
// bytes are a playback file, played by a driver with a clip texture over
// up to 64 applies at frames that step by one or by thousands. Whatever
// the file says, the driver's settings stay within what its clip texture
// can take, and the file closes. Built by scripts/fuzz.sh with
// ZT_FUZZ_MAIN set, it is the libFuzzer entry; the test suite runs it over
// the files tests/zt/pipe/playback_files.py writes.
#include <ztClipTexture.h>
#include <ztInit.h>
#include <ztMPClipTexture.h>
#include <ztNotify.h>

#include "runtime/process.h"

#include "../../support/fuzzdir.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void quiet(ztNotifyData *) {}

struct Harness {
    std::string dir, file;
    ztMPClipTexture *mp = NULL;

    Harness()
    {
        ztNotifyHandler(quiet);
        _ztInitClasses();
        dir = zttest::makeFuzzDir("zt-play-fuzz");
        file = dir + "/play.rec";
        ztClipTexture *ct = ztNewClipTexture(NULL);
        ct->setVirtualSize(64, 64, 1);
        ct->setClipSize(16);
        mp = new ((void *)NULL) ztMPClipTexture((ztBuffer *)NULL);
        mp->ref();
        mp->nb_setClipTexture(ct);
    }
    ~Harness()
    {
        unlink(file.c_str());
        rmdir(dir.c_str());
    }
};

Harness &harness()
{
    static Harness h;
    return h;
}

void check(bool holds)
{
    if (!holds)
        abort();
}

} // namespace

// How many records of the bytes the driver took.
extern "C" int playFuzzTaken(const uint8_t *data, size_t size)
{
    Harness &h = harness();
    FILE *f = fopen(h.file.c_str(), "wb");
    check(f != NULL && fwrite(data, 1, size, f) == size);
    fclose(f);

    ztMPClipTexture *mp = h.mp;
    int taken = 0;
    mp->nb_beginPlay(h.file.c_str());
    for (int i = 0; i < 64 && mp->nb_isPlaying(); i++) {
        zt::runtime.frameCount = i * (i % 3 ? 1 : 4096);
        int s0, t0, r0, s1, t1, r1;
        mp->nb_getCenter(&s0, &t0, &r0);
        mp->read_from_play_file();
        mp->nb_getCenter(&s1, &t1, &r1);
        taken += s0 != s1 || t0 != t1 || r0 != r1;
        const int off = mp->nb_getVirtualLODOffset(), levels = mp->nb_getNumEffectiveLevels();
        float lo, hi;
        mp->nb_getLODRange(&lo, &hi);
        check(off >= 0 && off < ZTCT_MAX_LEVELS);
        check(levels >= 1 && levels <= ZTCT_MAX_LEVELS);
        check(std::isfinite(lo) && std::isfinite(hi));
        check(mp->nb_getDTRFadeCount() >= 0);
    }
    if (mp->nb_isPlaying())
        mp->nb_endPlay();
    mp->read_from_play_file(); // closes the file
    check(!mp->nb_isPlaying());
    return taken;
}

extern "C" int playFuzzOne(const uint8_t *data, size_t size)
{
    playFuzzTaken(data, size);
    return 0;
}

#ifdef ZT_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return playFuzzOne(data, size);
}
#endif
