// Data files found on the search path and opened for reading.
#ifndef ZTDU_OPENFILE_H
#define ZTDU_OPENFILE_H

#include <stdio.h>

#include <string>

namespace ztdu {

// The file `name` found on the search path (path: where, "" when it is
// nowhere), opened for reading; NULL, without a message, with errno
// ENOENT when it is nowhere, EISDIR when it is a folder, else fopen's.
FILE *openOnPath(const char *name, std::string &path);

} // namespace ztdu

#endif
