// The records of the files of a load, made when a file is met and freed
// together at the end of the load.
#include "vkfile.h"

#include <ztBuffer.h>
#include <ztFilePath.h>
#include <ztMemory.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// Keeps one record per file of a load on a singly linked list headed by RootVkFile. vkNewFile
// builds a record and appends it, and vkSetFoundPath then gives it the folder and disk identity
// that vkFindNamedFile and vkIsFile go by. vkFreeFiles detaches the list and passes each record to
// freeFile, which is also the exit vkNewFile takes when one of its parts cannot be allocated.
VkFile *RootVkFile = NULL;
VkFile *CurVkFile = NULL;

namespace {

ztList *newList() { return ztNewList(ZTLIST_ELT_SIZE, 4, NULL); }

void deleteList(ztList *list)
{
    if (list != NULL)
        ztMemory::checkDelete(list);
}

// A list of small heap records, freed with its elements.
void freeRecordList(ztList *list)
{
    if (list == NULL)
        return;
    for (int i = 0; i < list->getNum(); i++)
        if ((*list)[i] != NULL)
            ztFree((*list)[i]);
    deleteList(list);
}

void freeFile(VkFile *f)
{
    deleteList(f->lightPalettes);
    deleteList(f->materials);
    deleteList(f->texMaps);
    deleteList(f->textures);
    fltFreeTextureCache(f);
    fltKeyTableClose(f->soundTable);
    // lastInstanceDef is an inclusive index that starts at -1, so a file without instances skips
    // the loop; the second test keeps the index inside the array.
    for (int i = 0; i <= f->lastInstanceDef && i < VK_MAX_INSTANCES; i++)
        if (f->instances[i].node != NULL)
            ztDelete(f->instances[i].node);
    deleteList(f->drapes);
    deleteList(f->terrains);
    freeRecordList(f->xrefReuses);
    freeRecordList(f->instanceRefs);
    freeRecordList(f->replications);
    vkFreeVkOverrideFiles(f->overrides);
    vkFreeGCAttr(f->gcAttr);
    free(f->folder);
    free(f);
}

} // namespace

VkFileId vkFileIdOf(const char *path)
{
    VkFileId id = {false, 0, 0};
    struct stat st;
    // stat follows links, so a link and its target yield the same identity.
    if (path != NULL && stat(path, &st) == 0) {
        id.known = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    return id;
}

bool vkIsFile(const VkFile *file, const VkFileId &id, const char *name)
{
    if (file->id.known && id.known)
        return file->id.dev == id.dev && file->id.ino == id.ino;
    return strcmp(file->name, name) == 0;
}

namespace {

// The last extension of a path's file name, "" when it has none.
const char *extensionOf(const char *path)
{
    // The dot is searched for after the last slash, so "models.v2/tank" yields "" and not
    // ".v2/tank".
    const char *slash = strrchr(path, '/');
    const char *dot = strrchr(slash != NULL ? slash + 1 : path, '.');
    return dot != NULL ? dot : "";
}

} // namespace

int vkCanonicalPath(const char *path, char *out, size_t size)
{
    if (path == NULL || path[0] == '\0' || out == NULL || size == 0)
        return 0;
    // Given NULL, realpath allocates the result itself, hence the free once it is copied.
    char *real = realpath(path, NULL);
    if (real == NULL)
        return 0;
    std::string canonical = real;
    free(real);
    // If "/m/tank.flt" links to "/store/ab12", the extensions ".flt" and "" differ, so only the
    // folder "/m" is resolved and "tank.flt" is put back after it.
    if (strcmp(extensionOf(canonical.c_str()), extensionOf(path)) != 0) {
        const char *slash = strrchr(path, '/');
        const std::string folder = slash == NULL   ? std::string(".")
                                   : slash == path ? std::string("/")
                                                   : std::string(path, (size_t)(slash - path));
        real = realpath(folder.c_str(), NULL);
        if (real == NULL)
            return 0;
        canonical = real;
        free(real);
        // The root folder already ends in a slash; adding another would give "//tank.flt".
        if (canonical.empty() || canonical.back() != '/')
            canonical += '/';
        canonical += slash != NULL ? slash + 1 : path;
    }
    // A length equal to size is refused too, as the terminator needs a byte; the path is never cut
    // short.
    if (canonical.size() >= size)
        return 0;
    memcpy(out, canonical.c_str(), canonical.size() + 1);
    return 1;
}

void vkSetFoundPath(VkFile *file, const char *path)
{
    if (file == NULL || path == NULL)
        return;
    file->id = vkFileIdOf(path);
    const char *slash = strrchr(path, '/');
    // A name without a folder was found in the current one.
    const size_t n = slash == NULL ? 0 : slash == path ? 1 : (size_t)(slash - path);
    char *folder = static_cast<char *>(malloc(n == 0 ? 2 : n + 1));
    if (folder == NULL)
        return;
    if (n == 0)
        strcpy(folder, ".");
    else
        memcpy(folder, path, n), folder[n] = '\0';
    // The old folder is released only once its replacement is complete, so a failed allocation
    // leaves it in place.
    free(file->folder);
    file->folder = folder;
}

int vkFindNamedFile(const char *name, const VkFile *namer, char *found, int mode)
{
    if (ztFindFile(name, found, mode))
        return 1;
    if (name == NULL || name[0] == '\0' || name[0] == '/' || namer == NULL ||
        namer->folder == NULL)
        return 0;
    const size_t dir = strlen(namer->folder), len = strlen(name);
    // Folder, slash and name may fill ZT_FILEPATH_MAX characters; the terminator still fits in the
    // caller's two extra bytes.
    if (dir + 1 + len > ZT_FILEPATH_MAX)
        return 0;
    memcpy(found, namer->folder, dir);
    found[dir] = '/';
    memcpy(found + dir + 1, name, len + 1);
    if (access(found, mode) == 0)
        return 1;
    found[0] = '\0';
    return 0;
}

VkFile *vkNewFile(const char *name, VkFile *parent)
{
    // Zero-filling leaves every pointer not yet set NULL, so freeFile can be given a partly built
    // record.
    VkFile *f = static_cast<VkFile *>(calloc(1, sizeof(VkFile)));
    if (f == NULL)
        return NULL;
    f->parent = parent;
    f->gcAttr = vkNewGCAttr(doOldStyleXRefs);
    f->overrides = vkNewOverrideFiles();
    if (name != NULL) {
        strncpy(f->name, name, VK_FILE_NAME - 1);
        f->name[VK_FILE_NAME - 1] = '\0';
    }
    f->unitMult = 1.0;
    f->lightPalettes = newList();
    f->materials = newList();
    f->texMaps = newList();
    f->textures = newList();
    f->texCache = newList();
    f->drapes = newList();
    f->terrains = newList();
    f->xrefReuses = newList();
    f->instanceRefs = newList();
    f->replications = newList();
    f->lastInstanceDef = -1;
    f->instanceLevel = -2;
    // One test covers all the allocations. The record is not yet linked, so freeing it here leaves
    // the load's list untouched.
    if (f->gcAttr == NULL || f->overrides == NULL || f->lightPalettes == NULL ||
        f->materials == NULL || f->texMaps == NULL || f->textures == NULL ||
        f->texCache == NULL || f->drapes == NULL || f->terrains == NULL ||
        f->xrefReuses == NULL || f->instanceRefs == NULL || f->replications == NULL) {
        freeFile(f);
        return NULL;
    }
    if (RootVkFile == NULL) {
        RootVkFile = f;
    } else {
        // Appending at the tail keeps RootVkFile on the first file and the list in the order the
        // files were met.
        VkFile *last = RootVkFile;
        while (last->next != NULL)
            last = last->next;
        last->next = f;
    }
    return f;
}

void vkFreeFiles(void)
{
    VkFile *f = RootVkFile;
    RootVkFile = NULL;
    CurVkFile = NULL;
    while (f != NULL) {
        // The link is read before freeFile releases the record that holds it.
        VkFile *next = f->next;
        freeFile(f);
        f = next;
    }
    // A later load's image may reuse the address of a palette of this one.
    vkClearColorCache();
}
