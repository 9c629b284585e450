// Installs the palettes of a converted file image into a new file record,
// as the hierarchy conversion does when it meets them: for the palette
// tests and the record-stream fuzz target.
#ifndef ZT_TESTS_LOADERS_FLT_PALETTES_H
#define ZT_TESTS_LOADERS_FLT_PALETTES_H

#include "stream/stream.h"
#include "vkfile.h"

namespace flttest {

// A record for `image` (not owned) that becomes the current file, with
// every palette and key table of the image installed.
inline VkFile *installPalettes(uint8_t *image, long long size, const char *name,
                               VkFile *parent = NULL)
{
    VkFile *f = vkNewFile(name, parent);
    if (f == NULL)
        return NULL;
    f->image = f->cursor = image;
    f->end = image + size;
    f->size = size;
    f->revision = fltRecord::at(image, 0).get<int32_t>(12, 0);
    vkFindOverrideFiles(f);
    CurVkFile = f;
    bool inSoundTable = false;
    for (long long at = 0; at + 4 <= size;) {
        uint8_t *p = image + at;
        const fltRecord r = fltRecord::at(image, (size_t)at);
        if (r.length < 4)
            break;
        f->cursor = p;
        if (r.opcode != 93)
            inSoundTable = false;
        switch (r.opcode) {
        case 32: vkConvColorTable(p); break;
        case 66: vkConvMatTable(p, doMonochrome); break;
        case 113: fltAddMaterial(f->materials, p, doMonochrome); break;
        case 64: f->textures->add(p); break;
        case 112: f->texMaps->add(p); break;
        case 102: f->lightPalettes->add(p); break;
        case 93:
            if (!inSoundTable)
                vkConvSoundTable(f);
            inSoundTable = true;
            break;
        default: break;
        }
        at += r.length;
    }
    f->cursor = image;
    return f;
}

} // namespace flttest

#endif
