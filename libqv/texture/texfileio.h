// Small helpers shared by the texture file readers and writers.
#ifndef QV_TEXTURE_TEXFILEIO_H
#define QV_TEXTURE_TEXFILEIO_H

#include <ztBase.h>

#include <cstdint>
#include <cstdio>

namespace qvTexFileIO {

// The size of an open regular file; false for anything else.
ZT_HIDDEN bool fileSize(FILE *f, uint64_t *size);
// The data size of the ztMemory block whose data starts at p; false when p
// is not the start of a block (application memory: its size is unknown).
ZT_HIDDEN bool blockSize(const void *p, uint64_t *size);
// Reverses the components (componentSize bytes each) of every texel.
ZT_HIDDEN void flipTexels(void *data, size_t texels, int components, int componentSize);
// Reverses the four 4-bit fields of every 16-bit texel.
ZT_HIDDEN void flipNibbles16(void *data, size_t texels);

} // namespace qvTexFileIO

#endif
