// A file's palettes installed from records made in memory, and a shared
// state palette made current, for the shared-state and texture tests.
#ifndef ZT_TESTS_LOADERS_FLT_SHAREDSTATE_H
#define ZT_TESTS_LOADERS_FLT_SHAREDSTATE_H

#include "flt_files.h"
#include "flt_palettes.h"
#include "sharedstate.h"

#include "../toolkit.h"

#include <ztArena.h>

#include <string.h>

#include <string>
#include <vector>

namespace flttest {

// A converted image of a header and the given palette records, installed
// as the current file; its records are freed with it (or with its root).
struct MemFile {
    Bytes image;
    VkFile *file = NULL;
    bool root;
    MemFile(const std::vector<Rec> &palettes, const std::string &name, VkFile *parent = NULL,
            double unitMult = 1.0)
        : root(parent == NULL)
    {
        std::vector<Rec> recs{Rec(1, 324).u32(12, 1570).u32(16, 1)};
        recs.insert(recs.end(), palettes.begin(), palettes.end());
        image = join(recs);
        if (fltConvertImage(image.data(), image.size(), NULL) == 1)
            file = installPalettes(image.data(), (long long)image.size(), name.c_str(), parent);
        if (file != NULL)
            file->unitMult = unitMult;
    }
    ~MemFile()
    {
        if (root)
            vkFreeFiles();
    }
};

// A palette of `maps` render maps made current for a test's lifetime.
struct CurrentPalette {
    fltSharedPalette *palette;
    explicit CurrentPalette(int maps = 1, fltSharedObjPostCtor post = NULL)
    {
        ztdInitConverter_flt();
        palette = fltNewSharedPalette(maps, post, ztGetSharedArena());
        fltApplySharedPalette(palette);
    }
    ~CurrentPalette() { fltFreeSharedPalette(palette); }
};

// A texture palette record naming `name` for pattern index `pattern`.
inline Rec textureRecord(int pattern, const std::string &name)
{
    Rec t(64, 216);
    for (size_t i = 0; i < name.size() && i < 200; i++)
        t.b[4 + i] = (uint8_t)name[i];
    t.u32(204, (uint32_t)pattern);
    return t;
}

// A face of the given draw type named `name`, no palette index set.
inline vkPolyState polyState(int drawType = 0, const char *name = "f")
{
    vkPolyState ps;
    vkInitPolyState(&ps, 1.0);
    ps.drawType = drawType;
    strncpy(ps.name, name, sizeof ps.name - 1);
    return ps;
}

// The face's state bound and its geostate index in the current palette.
inline int bindAndIndex(vkPolyState &ps)
{
    fltBasicPolyState(&ps);
    return fltGetPaletteGStateIndex(fltGetCurSharedPalette(), &ps);
}

} // namespace flttest

#endif
