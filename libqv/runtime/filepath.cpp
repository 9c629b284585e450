// The file search path.
#include <ztFilePath.h>
#include <ztMemory.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// Entry 0: the whole string given to ztFilePath; entries 1 onward: its
// non-empty colon-separated parts; a NULL entry ends the table.
char **searchList = NULL;

void freeList()
{
    if (searchList == NULL)
        return;
    for (char **e = searchList; *e != NULL; e++)
        ztMemory::free(*e);
    ztMemory::free(searchList);
    searchList = NULL;
}

// Longest directory plus name a joined path may have: with the slash and
// the terminator it fills the caller's buffer.
constexpr size_t maxJoined = ZT_FILEPATH_MAX - 1;

// Tries dir joined with s; false ends the search (the pair is too long).
bool tryJoined(const char *dir, size_t dirLen, const char *s, size_t sLen, char *found,
               int mode, bool *passed)
{
    if (dirLen + sLen > maxJoined)
        return false;
    memcpy(found, dir, dirLen);
    size_t n = dirLen;
    if (dirLen == 0 || dir[dirLen - 1] != '/')
        found[n++] = '/';
    memcpy(found + n, s, sLen + 1);
    *passed = access(found, mode) == 0;
    return true;
}

// The search for one name: itself, the ZTPATH directories, the list.
bool search(const char *s, char *found, int mode)
{
    if (s == NULL || s[0] == '\0')
        return false;
    size_t sLen = strlen(s);
    if (sLen > ZT_FILEPATH_MAX)
        return false;
    memcpy(found, s, sLen + 1);
    if (access(found, mode) == 0)
        return true;

    bool passed = false;
    if (const char *env = getenv("ZTPATH")) {
        const char *p = env;
        while (*p != '\0') {
            const char *colon = strchr(p, ':');
            size_t len = colon ? (size_t)(colon - p) : strlen(p);
            if (len > 0) {
                if (!tryJoined(p, len, s, sLen, found, mode, &passed))
                    return false;
                if (passed)
                    return true;
            }
            if (colon == NULL)
                break;
            p = colon + 1;
        }
    }
    if (searchList != NULL)
        for (char **d = searchList + 1; *d != NULL; d++) {
            if (!tryJoined(*d, strlen(*d), s, sLen, found, mode, &passed))
                return false;
            if (passed)
                return true;
        }
    return false;
}

} // namespace

extern "C" void ztFilePath(const char *path)
{
    freeList();
    if (path == NULL || path[0] == '\0')
        return;
    // Entries: the whole string, at most one per part, the terminator.
    size_t parts = 1;
    for (const char *p = path; *p; p++)
        if (*p == ':')
            parts++;
    searchList = (char **)ztMemory::calloc((unsigned int)(parts + 2), sizeof(char *));
    if (searchList == NULL)
        return;
    searchList[0] = ztMemory::strdup(path);
    if (searchList[0] == NULL) {
        freeList();
        return;
    }
    size_t n = 1;
    const char *p = path;
    for (;;) {
        const char *colon = strchr(p, ':');
        size_t len = colon ? (size_t)(colon - p) : strlen(p);
        if (len > 0) {
            char *dir = (char *)ztMemory::malloc((unsigned int)len + 1);
            if (dir != NULL) {
                memcpy(dir, p, len);
                dir[len] = '\0';
                searchList[n++] = dir;
            }
        }
        if (colon == NULL)
            break;
        p = colon + 1;
    }
}

extern "C" const char *ztGetFilePath(void) { return searchList ? searchList[0] : NULL; }

extern "C" int ztFindFile(const char *name, char *found, int mode)
{
    if (found == NULL)
        return 0;
    found[0] = '\0';
    bool ok = search(name, found, mode);
    if (!ok && name != NULL) {
        // The base name, slash included: tried under the root directory
        // first, and joined to a directory it names the same file.
        if (const char *slash = strrchr(name, '/'))
            ok = search(slash, found, mode);
    }
    if (ok && errno == ENOENT)
        errno = 0;
    return ok ? 1 : 0;
}
