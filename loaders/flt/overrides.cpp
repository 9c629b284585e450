// Per-file palette overrides: each file of a load names, for every kind of
// palette, the file whose palette it uses (its own, or that of the nearest
// referencing file that supplies one).
#include "vkfile.h"

#include <ztMemory.h>

#include <string.h>

namespace {

const int kAttrBytes = 8;
const int kKinds = 8;

bool validKind(int k) { return k >= 1 && k <= kKinds; }

// Attributes 3 to 8 are bits 0 to 5 of the third byte.
uint8_t flagBit(int k) { return (uint8_t)(1u << (k - 3)); }

} // namespace

extern "C" void *vkNewGCAttr(int oldStyle)
{
    uint8_t *set = static_cast<uint8_t *>(ztMalloc(kAttrBytes, NULL));
    if (set == NULL)
        return NULL;
    memset(set, 0, kAttrBytes);
    for (int k = 3; k <= kKinds; k++)
        vkSetGCAttrValue(set, k, k >= 6 ? 1 : (oldStyle & 1));
    return set;
}

extern "C" void vkFreeGCAttr(void *set)
{
    if (set != NULL)
        ztFree(set);
}

extern "C" void vkCopyGCAttr(void *dst, const void *src)
{
    if (dst != NULL && src != NULL)
        memcpy(dst, src, kAttrBytes);
}

extern "C" int vkGetGCAttrValue(const void *set, int k)
{
    if (set == NULL || !validKind(k))
        return 0;
    const int8_t *b = static_cast<const int8_t *>(set);
    if (k <= 2)
        return b[k - 1];
    return (static_cast<const uint8_t *>(set)[2] & flagBit(k)) != 0;
}

extern "C" void vkSetGCAttrValue(void *set, int k, int value)
{
    if (set == NULL || !validKind(k))
        return;
    uint8_t *b = static_cast<uint8_t *>(set);
    if (k <= 2)
        b[k - 1] = (uint8_t)(int8_t)value;
    else if (value != 0)
        b[2] |= flagBit(k);
    else
        b[2] &= (uint8_t)~flagBit(k);
}

void vkGCAttrFromXRef(void *set, const uint8_t *flags8)
{
    if (set == NULL || flags8 == NULL)
        return;
    vkSetGCAttrValue(set, 1, (int8_t)flags8[0]);
    vkSetGCAttrValue(set, 2, (int8_t)flags8[1]);
    // The flags word at 208 is big-endian: its most significant bit, the
    // format's flag bit 0, is the top bit of its first byte.
    for (int k = 3; k <= kKinds; k++)
        vkSetGCAttrValue(set, k, flags8[4] & (0x80u >> (k - 3)));
}

void vkForceXRefFlags(void *set)
{
    if (!doForceXRefFlags || set == NULL)
        return;
    if (vkGetGCAttrValue(set, 3) || vkGetGCAttrValue(set, 4) || vkGetGCAttrValue(set, 5))
        return;
    for (int k = 3; k <= 5; k++)
        vkSetGCAttrValue(set, k, 1);
}

extern "C" VkFile **vkNewOverrideFiles(void)
{
    return static_cast<VkFile **>(ztCalloc(kKinds, sizeof(VkFile *), NULL));
}

extern "C" void vkFreeVkOverrideFiles(VkFile **set)
{
    if (set != NULL)
        ztFree(set);
}

extern "C" VkFile *vkGetOverrideFile(VkFile *const *set, int k)
{
    return set != NULL && validKind(k) ? set[k - 1] : NULL;
}

extern "C" void vkSetOverrideFile(VkFile **set, int k, VkFile *file)
{
    if (set != NULL && validKind(k))
        set[k - 1] = file;
}

VkFile *findOverrideFile(VkFile *file, int k)
{
    for (VkFile *f = file; f != NULL; f = f->parent)
        if (vkGetGCAttrValue(f->gcAttr, k))
            return f;
    return NULL;
}

// The palette kinds a referenced file may take from a referencing one:
// colours, materials, textures and light sources (the reference's flags
// decide each, as other readers of the format take them).
static const int kOverridden[] = {VK_OVERRIDE_COLOR, VK_OVERRIDE_MATERIAL, VK_OVERRIDE_TEXTURE,
                                  VK_OVERRIDE_LTSRC};

extern "C" void vkFindOverrideFiles(VkFile *file)
{
    if (file == NULL)
        return;
    for (int k : kOverridden)
        vkSetOverrideFile(file->overrides, k, findOverrideFile(file, k));
}

extern "C" int vkEqualOverrideFiles(VkFile *const *a, VkFile *const *b)
{
    if (a == NULL || b == NULL)
        return 0;
    for (int k : kOverridden)
        if (vkGetOverrideFile(a, k) != vkGetOverrideFile(b, k))
            return 0;
    return 1;
}
