// What the LOD tests share: the configured library, a channel whose LOD
// viewpoint lies at a distance from the origin, and the oracle script.
#ifndef ZT_TESTS_ZT_LOD_LODTEST_H
#define ZT_TESTS_ZT_LOD_LODTEST_H

#include <zt.h>
#include <ztGfxType.h>
#include <ztNotify.h>

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdio.h>
#include <string>

namespace zttest {

inline void startLibrary()
{
    const int level = ztGetNotifyLevel();
    ztNotifyLevel(ZT_NFY_FATAL);
    ztInit();
    ztConfig();
    ztNotifyLevel(level);
}

// The channel's eye at distance d from the origin along -Y.
inline void eyeAt(ztChannel *chan, float d)
{
    ztVec3 xyz(0.0f, -d, 0.0f), hpr(0.0f, 0.0f, 0.0f);
    chan->nb_setView(xyz, hpr);
}

// Fades are kept only with multisampling: the tests that need them say
// the graphics type has it.
inline void withMultisample(bool on) { _ztSetGfxTypeBit(ZTGFX_MULTISAMPLE, on ? 1 : 0); }

// The oracle's output for the given input lines.
inline std::string oracle(const std::string &input)
{
    TempDir dir;
    const std::string path = dir.path("cases.txt");
    std::ofstream(path) << input;
    const std::string command = "/usr/bin/python3 " ZT_LOD_ORACLE " " + path;
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (pipe && (n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << command << " (python3-numpy: scripts/setup.sh)";
    return out;
}

} // namespace zttest

#endif
