// Big-endian readers of the binary plug-ins, each read checked, and the
// WGS84 placement the elevation plug-ins share.
#ifndef ZT_PLUGINS_COMMON_BIGENDIAN_H
#define ZT_PLUGINS_COMMON_BIGENDIAN_H

#include <stddef.h>
#include <stdio.h>

namespace ztplugin {

// size x count bytes of f into buffer, the bytes of each 32-bit (16-bit)
// item reversed into host order; the whole items read.
size_t swapped_fread32(void *buffer, size_t size, size_t count, FILE *f);
size_t swapped_fread16(void *buffer, size_t size, size_t count, FILE *f);
// By item size: 1 as read, 2 as 16-bit items, 4 or a multiple of 4 as
// 32-bit words; other sizes read nothing. Answers the items read.
size_t ztb_fread(void *buffer, size_t size, size_t count, FILE *f);

// ztb_fread of all count items, or false after a class-5 Warning
// "<entry>: <file> ends before its <what>".
bool readAll(const char *entry, const char *fileName, const char *what, void *buffer,
             size_t size, size_t count, FILE *f);

} // namespace ztplugin

#endif
