// The clip-texture configuration files of ztdLoadClipTexture (the format
// is described in docs/cliptexture-files.md): parsed and checked whole
// before anything is built.
#ifndef ZTDU_CLIPTEX_H
#define ZTDU_CLIPTEX_H

#include <ztClipTexture.h>

#include <stddef.h>

#include <string>
#include <vector>

namespace ztdu {

struct ClipTextureConfig {
    int virtualS = 0, virtualT = 0;
    int clipSize = 0;
    int tileS = 0, tileT = 0; // 0: the clip size
    int border = 0;
    int effectiveLevels = 0; // 0: every level
    struct Level {
        bool named = false;
        bool wholeFile = false; // one image-tile file, else a tile pattern
        std::string name;
        std::vector<int> codes; // the pattern's argument codes
    };
    std::vector<Level> levels; // log2(max(virtual size)) + 1 of them
};

// Parses text (n bytes): true with config filled, or false with the line
// (0 for the file as a whole) and the reason in `why`.
bool parseClipTexture(const char *text, size_t n, ClipTextureConfig &config, int &line,
                      std::string &why);

// The clip texture the configuration describes, with one image cache a
// level.
ztClipTexture *buildClipTexture(const ClipTextureConfig &config);

} // namespace ztdu

#endif
