// Data files found on the search path and opened for reading, telling
// apart a file that is nowhere from one that is there but cannot be
// read: libztdu's and the plug-ins' one way of opening a data file. A
// folder of the file's name is passed over for the next place on the
// path, as the plug-in lookup passes over places without the plug-in.
#ifndef ZTDU_OPENFILE_H
#define ZTDU_OPENFILE_H

#include <ztFilePath.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ztdu {

// The non-empty parts of a colon-separated list of folders.
inline std::vector<std::string> splitPath(const char *list)
{
    std::vector<std::string> dirs;
    if (list == NULL)
        return dirs;
    std::string s(list);
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(':', start);
        if (end == std::string::npos)
            end = s.size();
        if (end > start)
            dirs.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return dirs;
}

// The folders of the search path in the toolkit's order: those of ZTPATH,
// then those set with ztFilePath.
inline std::vector<std::string> searchFolders()
{
    std::vector<std::string> dirs = splitPath(getenv("ZTPATH"));
    for (std::string &d : splitPath(ztGetFilePath()))
        dirs.push_back(std::move(d));
    return dirs;
}

inline bool isFolder(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The places a name is looked for, in ztFindFile's order: the name
// itself, then joined to each folder of the search path; the same for the
// part of the name from its last "/". A pair too long for a found path
// ends the search of that name there.
inline std::vector<std::string> placesOf(const char *name)
{
    std::vector<std::string> places;
    const std::vector<std::string> dirs = searchFolders();
    auto add = [&](const char *s) {
        const size_t n = strlen(s);
        if (n == 0 || n > ZT_FILEPATH_MAX)
            return;
        places.push_back(s);
        for (const std::string &d : dirs) {
            if (d.size() + n > ZT_FILEPATH_MAX - 1)
                return;
            places.push_back(d + (d.back() == '/' ? "" : "/") + s);
        }
    };
    add(name);
    if (const char *slash = strrchr(name, '/'))
        add(slash);
    return places;
}

// `name` found on the search path: true with its path. The first place
// that holds a readable file wins; failing that, a file that is there but
// cannot be read, or a folder of that name, is found, so that opening it
// tells why.
inline bool findOnPath(const char *name, std::string &path)
{
    path.clear();
    if (name == NULL)
        return false;
    const std::vector<std::string> places = placesOf(name);
    const auto first = [&](int mode, bool folders) {
        for (const std::string &p : places)
            if (access(p.c_str(), mode) == 0 && isFolder(p) == folders) {
                path = p;
                return true;
            }
        return false;
    };
    return first(R_OK, false) || first(F_OK, false) || first(F_OK, true);
}

// The file at path opened for reading; NULL with errno EISDIR for a
// folder (which opens, but cannot be read), else with fopen's.
inline FILE *openForReading(const char *path)
{
    FILE *f = fopen(path, "r");
    struct stat st;
    if (f != NULL && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        errno = EISDIR;
        return NULL;
    }
    return f;
}

// The two together, without a message: NULL with path "" and errno
// ENOENT when the file is nowhere, else as openForReading.
inline FILE *openOnPath(const char *name, std::string &path)
{
    if (!findOnPath(name, path)) {
        errno = ENOENT;
        return NULL;
    }
    return openForReading(path.c_str());
}

} // namespace ztdu

#endif
