// A texture's image files: found along the file path and read or written
// by the reader or writer its extension names.
#include <ztTexture.h>
#include <ztFilePath.h>
#include <ztNotify.h>

#include "texture/texfiles.h"

#include <string.h>

static_assert(qvTexFileValues::fileLevel == ZTTEX_STATE_FILE_LEVEL,
              "the readers mark the level textures they make");

int ztTexture::qv_load_zti_image(const char *path) { return qvLoadZtiImage(this, path); }
int ztTexture::qv_save_zti_image(const char *path) { return qvSaveZtiImage(this, path); }
int ztTexture::qv_load_icc_image(const char *path) { return qvLoadIccImage(this, path); }
int ztTexture::qv_save_icc_image(const char *) { return 0; }
int ztTexture::qv_load_oru_image(const char *path) { return qvLoadOruImage(this, path); }
int ztTexture::qv_save_oru_image(const char *path) { return qvSaveOruImage(this, path); }

namespace {

// Whether the last "." of name starts exactly this extension.
bool hasExtension(const char *name, const char *ext)
{
    const char *dot = strrchr(name, '.');
    return dot != NULL && strcmp(dot, ext) == 0;
}

} // namespace

int ztTexture::loadFile(const char *fileName)
{
    const char *shown = fileName ? fileName : "(null)";
    char path[ZT_FILEPATH_MAX + 1];
    if (fileName == NULL || !ztFindFile(fileName, path, 4)) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                 "ztTexture::loadFile() - could not find image file %s\n", shown);
        return 0;
    }
    // A .zti file that does not load is tried as an RGB image.
    if (hasExtension(fileName, ".zti") && qv_load_zti_image(path))
        return 1;
    const int ok = hasExtension(fileName, ".icc") ? qv_load_icc_image(path)
                                                   : qv_load_oru_image(path);
    if (!ok)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztTexture::loadFile() - could not load image %s\n",
                 shown);
    return ok ? 1 : 0;
}

int ztTexture::saveFile(const char *fileName)
{
    const int ok = fileName == NULL                  ? 0
                   : hasExtension(fileName, ".zti") ? qv_save_zti_image(fileName)
                                                     : qv_save_oru_image(fileName);
    if (!ok)
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "ztTexture::saveFile() - could not save image %s\n",
                 fileName ? fileName : "(null)");
    return ok ? 1 : 0;
}
