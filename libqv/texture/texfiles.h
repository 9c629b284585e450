// Texture image files: the readers and writers behind a texture's loadFile
// and saveFile. ".zti" names go to the raw texture image format, ".icc" to
// colour-cell textures and every other name to run-length RGB images.
//
// Two layers. The file layer (qvRead*File, qvWrite*File) reads a file into
// a qvTexFileData record and writes one from plain descriptions; it knows
// nothing of the texture class. The texture layer (the qvLoad*/qvSave*
// templates at the end) moves a record into a texture through the
// texture's own setters, and gathers what a writer needs through its
// getters; a texture's qv_load_zti_image and friends are one call each:
//
//     int ztTexture::qv_load_zti_image(const char *path)
//     { return qvLoadZtiImage(this, path); }
//
// A reader that fails reports through ztNotify, answers 0 and leaves the
// texture as it was. Texel rows are never padded: one row of s texels
// follows the previous one directly, in every image a reader makes and
// every image a writer takes (upload with GL_UNPACK_ALIGNMENT 1).
#ifndef QV_TEXTURE_TEXFILES_H
#define QV_TEXTURE_TEXFILES_H

#include <ztList.h>
#include <ztMemory.h>
#include <ztRGBImage.h>
#include <ztTexImageFiles.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Values the readers hand to a texture (OpenGL enumerants and the
// texture's format kinds), named here so that this header needs neither.
namespace qvTexFileValues {
constexpr int unset = 0x7fff;           // a texture field left unset
constexpr int internalFormat = 1;       // format kinds of setFormat/getFormat
constexpr int externalType = 2;
constexpr int genMipmapFormat = 4;
constexpr int externalFormat = 9;
constexpr int unsignedByte = 0x1401;    // GL_UNSIGNED_BYTE
constexpr int signedShort = 0x1402;     // GL_SHORT
constexpr int unsignedShort = 0x1403;   // GL_UNSIGNED_SHORT
constexpr unsigned int fileLevel = 0x8; // state flag of a level texture a file brought
constexpr int cellFirst = 0x8460;       // colour-cell format codes
constexpr int cellLast = 0x846b;
// Channels of the colour-cell formats textures decode (1-4); 0 for the
// other values.
inline int cellChannels(int format)
{
    switch (format) {
    case 0x8466: return 3;
    case 0x8467: return 4;
    case 0x8468: case 0x8469: case 0x846a: return 1;
    case 0x846b: return 2;
    default: return 0;
    }
}
} // namespace qvTexFileValues

// A mipmap level after level 0, in a block of its own.
struct qvTexFileLevel {
    unsigned int *image; // data of a ztMemory block
    int s, t, r;
};

// One image of a file, as a texture takes it.
struct qvTexFileImage {
    unsigned int *image = nullptr; // data of a ztMemory block
    int components = 0;
    int s = 0, t = 0, r = 1;
    std::vector<qvTexFileLevel> levels; // levels 1, 2, ... in order
};

// What a reader produced. The record holds one reference on every block it
// names and releases them when it goes: a texture that took an image keeps
// it through its own reference.
struct ZTDLLEXPORT qvTexFileData {
    qvTexFileData() = default;
    qvTexFileData(const qvTexFileData &) = delete;
    qvTexFileData &operator=(const qvTexFileData &) = delete;
    ~qvTexFileData();
    // Allocates a block of n bytes in arena, held by this record.
    unsigned int *newBlock(size_t n, void *arena);

    std::vector<qvTexFileImage> images;  // one, or each image of a list
    bool imageList = false;              // the file holds a list of images
    bool mipmapLevels = false;           // the file carries its mipmap levels
    int externalType = qvTexFileValues::unset;   // ZTTEX_EXTERNAL_TYPE to set
    int internalFormat = qvTexFileValues::unset; // ZTTEX_INTERNAL_FORMAT
    int externalFormat = qvTexFileValues::unset; // ZTTEX_EXTERNAL_FORMAT

private:
    std::vector<void *> blocks_;
};

// What a writer takes of a texture or of one of its levels.
struct qvTexFileSource {
    const void *image = nullptr; // texels; a ztMemory block's size is checked
    int components = 0;
    int s = 0, t = 0, r = 1;
    int externalType = qvTexFileValues::unsignedByte;
    const void *owner = nullptr; // the texture, for messages
};

// ---- the file layer ------------------------------------------------------

// Reads a .zti file: one image, or a list of them, each with its levels
// when the file carries them.
ZTDLLEXPORT int qvReadZtiFile(const char *path, void *arena, qvTexFileData *out);
// Answers level `level` (1, 2, ...) of the texture being saved: false when
// the texture has no such level.
using qvTexFileLevelSource = std::function<bool(int level, qvTexFileSource *out)>;
// Writes a .zti file of one image: level 0 alone when the texture builds
// its own mipmaps, else level 0 and every further level levelOf answers.
ZTDLLEXPORT int qvWriteZtiFile(const char *path, const qvTexFileSource &base,
                               bool buildsMipmaps, const qvTexFileLevelSource &levelOf);
// Reads a colour-cell (.icc) file: the cells stay compressed.
ZTDLLEXPORT int qvReadIccFile(const char *path, void *arena, qvTexFileData *out);
// Reads a run-length RGB image as one byte per component.
ZTDLLEXPORT int qvReadRGBFile(const char *path, void *arena, qvTexFileData *out);
// Writes a run-length RGB image.
ZTDLLEXPORT int qvWriteRGBFile(const char *path, const qvTexFileSource &src);

// While one lives, errors of the run-length image library are reported
// through ztNotify (Warning, Resource) and the failing call returns,
// unless the application installed a handler of its own.
class ZTDLLEXPORT qvImageErrorsToNotify {
public:
    qvImageErrorsToNotify();
    ~qvImageErrorsToNotify();
    qvImageErrorsToNotify(const qvImageErrorsToNotify &) = delete;
    qvImageErrorsToNotify &operator=(const qvImageErrorsToNotify &) = delete;

private:
    bool installed_;
};

// ---- the texture layer ---------------------------------------------------
// Tex is the texture class: it answers getArena() and the setters and
// getters named below, and is allocated with `new (arena) Tex`.

namespace qvTexFileDetail {

inline bool isCellFormat(int v)
{
    return v >= qvTexFileValues::cellFirst && v <= qvTexFileValues::cellLast;
}

// Sets the formats a record carries. Data that is not colour cells clears
// a colour-cell format the texture kept from an earlier file.
template <class Tex> void setFormats(Tex *tex, const qvTexFileData &d)
{
    using namespace qvTexFileValues;
    if (d.externalType != unset)
        tex->setFormat(externalType, d.externalType);
    const bool cells = isCellFormat(d.internalFormat);
    if (d.internalFormat != unset)
        tex->setFormat(internalFormat, d.internalFormat);
    else if (!cells && isCellFormat(tex->getFormat(internalFormat)))
        tex->setFormat(internalFormat, unset);
    if (d.externalFormat != unset)
        tex->setFormat(externalFormat, d.externalFormat);
    else if (!cells && isCellFormat(tex->getFormat(externalFormat)))
        tex->setFormat(externalFormat, unset);
}

// A file gives a texture its image and levels: the level textures an
// earlier file brought go, and the mipmaps they stood for are built again
// (the file had turned building off). Levels the application set stay,
// and so do levels that are no textures (a clip texture's).
template <class Tex> void dropFileLevels(Tex *tex)
{
    ztList *levels = tex->levelTexs;
    bool dropped = false;
    for (int l = 1; levels != nullptr && l < levels->getNum(); l++) {
        const Tex *lt = (const Tex *)levels->get(l);
        if (lt != nullptr && ztMemory::isOfType(lt, Tex::getClassType()) &&
            (lt->stateFlags & qvTexFileValues::fileLevel)) {
            tex->setLevel(l, nullptr);
            dropped = true;
        }
    }
    if (!dropped)
        return;
    int n = levels->getNum();
    while (n > 0 && levels->get(n - 1) == nullptr)
        n--;
    levels->setNum(n);
    tex->levelsToLoad->setNum(n);
    tex->setFormat(qvTexFileValues::genMipmapFormat, 1);
}

// Gives one image (and its levels) to a texture.
// The image goes first: formats set on a texture without components
// would be resolved against none.
template <class Tex> void setImage(Tex *tex, const qvTexFileData &d, const qvTexFileImage &im)
{
    tex->setImage(im.image, im.components, im.s, im.t, im.r);
    setFormats(tex, d);
    if (d.mipmapLevels)
        tex->setFormat(qvTexFileValues::genMipmapFormat, 0);
    void *arena = tex->getArena();
    for (size_t i = 0; i < im.levels.size(); i++) {
        Tex *level = new (arena) Tex;
        if (level == nullptr)
            return;
        const qvTexFileLevel &l = im.levels[i];
        level->setImage(l.image, im.components, l.s, l.t, l.r);
        setFormats(level, d);
        level->stateFlags |= qvTexFileValues::fileLevel;
        tex->setLevel((int)i + 1, level);
    }
}

template <class Tex> void apply(Tex *tex, const char *path, const qvTexFileData &d, bool named)
{
    dropFileLevels(tex);
    if (named)
        tex->setName(path);
    if (!d.imageList) {
        setImage(tex, d, d.images[0]);
        return;
    }
    // A list of images: each becomes a texture named after the path and
    // its index, held by the list, which the texture holds.
    void *arena = tex->getArena();
    ztList *list = new (arena) ztList(ZTLIST_ELT_SIZE, (int)d.images.size());
    if (list == nullptr)
        return;
    list->setHoldsRefs(1);
    for (size_t i = 0; i < d.images.size(); i++) {
        Tex *frame = new (arena) Tex;
        if (frame == nullptr)
            break;
        frame->setName((std::string(path) + "." + std::to_string(i)).c_str());
        setImage(frame, d, d.images[i]);
        list->add(frame);
    }
    if (d.mipmapLevels)
        tex->setFormat(qvTexFileValues::genMipmapFormat, 0);
    tex->setList(list);
}

// Reads a file with `read` and, when it loads, moves it into the texture.
template <class Tex>
int load(Tex *tex, const char *path, int (*read)(const char *, void *, qvTexFileData *),
         bool named)
{
    qvTexFileData d;
    if (!read(path, tex->getArena(), &d))
        return 0;
    apply(tex, path, d, named);
    return 1;
}

template <class Tex> qvTexFileSource sourceOf(Tex *tex)
{
    qvTexFileSource src;
    unsigned int *image = nullptr;
    tex->getImage(&image, &src.components, &src.s, &src.t, &src.r);
    src.image = image;
    src.externalType = tex->getFormat(qvTexFileValues::externalType);
    src.owner = tex;
    return src;
}

} // namespace qvTexFileDetail

template <class Tex> int qvLoadZtiImage(Tex *tex, const char *path)
{
    return qvTexFileDetail::load(tex, path, qvReadZtiFile, true);
}

template <class Tex> int qvSaveZtiImage(Tex *tex, const char *path)
{
    const qvTexFileSource base = qvTexFileDetail::sourceOf(tex);
    const bool builds = tex->getFormat(qvTexFileValues::genMipmapFormat) != 0;
    return qvWriteZtiFile(path, base, builds, [tex](int level, qvTexFileSource *out) {
        Tex *l = tex->getLevel(level);
        if (l == nullptr)
            return false;
        *out = qvTexFileDetail::sourceOf(l);
        return true;
    });
}

// A colour-cell file does not name the texture.
template <class Tex> int qvLoadIccImage(Tex *tex, const char *path)
{
    return qvTexFileDetail::load(tex, path, qvReadIccFile, false);
}

template <class Tex> int qvLoadOruImage(Tex *tex, const char *path)
{
    return qvTexFileDetail::load(tex, path, qvReadRGBFile, true);
}

template <class Tex> int qvSaveOruImage(Tex *tex, const char *path)
{
    return qvWriteRGBFile(path, qvTexFileDetail::sourceOf(tex));
}

#endif
