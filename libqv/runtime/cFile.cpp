// Flat interface of ztFile.
#include <ztFile.h>

#include "runtime/capi.h"

// Exposes ztFile to C: create or open gives the handle, and status, read, write, seek and close
// forward to its methods. Those five test the handle first and answer -1 if it is NULL or no
// ztFile, leaving the buffer untouched.
extern "C" ztFile *ztCreateFile(const char *name, unsigned int mode)
{
    // There is no object to test yet, so name and mode go on unexamined.
    return ztFile::create(name, mode);
}

extern "C" ztFile *ztOpenFile(const char *name, int flags, unsigned int mode)
{
    return ztFile::open(name, flags, mode);
}

extern "C" ztType *ztGetFileClassType(void) { return ztFile::getClassType(); }

extern "C" int ztGetFileStatus(ztFile *file, int attribute)
{
    ZT_CHECK_TYPE(file, ztFile, -1);
    return file->getStatus(attribute);
}

extern "C" int ztReadFile(ztFile *file, char *buffer, int count)
{
    ZT_CHECK_TYPE(file, ztFile, -1);
    return file->read(buffer, count);
}

extern "C" int ztWriteFile(ztFile *file, char *buffer, int count)
{
    ZT_CHECK_TYPE(file, ztFile, -1);
    return file->write(buffer, count);
}

extern "C" int ztSeekFile(ztFile *file, long offset, int origin)
{
    ZT_CHECK_TYPE(file, ztFile, -1);
    return file->seek(offset, origin);
}

extern "C" int ztCloseFile(ztFile *file)
{
    ZT_CHECK_TYPE(file, ztFile, -1);
    return file->close();
}
