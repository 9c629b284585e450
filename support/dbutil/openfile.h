// Data files found on the search path and opened for reading, telling
// apart a file that is nowhere from one that is there but cannot be
// read: libztdu's and the plug-ins' one way of opening a data file.
#ifndef ZTDU_OPENFILE_H
#define ZTDU_OPENFILE_H

#include <ztFilePath.h>

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace ztdu {

// `name` found on the search path: true with its path. A file that is
// there but cannot be read is found, so that opening it tells why.
inline bool findOnPath(const char *name, std::string &path)
{
    char found[ZT_FILEPATH_MAX + 2];
    path.clear();
    if (name == NULL ||
        (ztFindFile(name, found, R_OK) != 1 && ztFindFile(name, found, F_OK) != 1))
        return false;
    path = found;
    return true;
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
