// The OpenFlight record stream: a file read whole into one block, its
// records checked and their known fields converted from big-endian to host
// order in place (the swap pass), and accessors that read a record's
// fields without overlaying structs on the unaligned bytes.
#ifndef ZTFLT_STREAM_H
#define ZTFLT_STREAM_H

#include <ztBase.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

ZT_EXTERN_C_BEGIN
// Byte-order reversal of each 16-, 32- or 64-bit unit in the first n
// bytes of data (the Shorts/Floats and Words/Doubles forms are the same).
extern ZTDLLEXPORT void kxSwapBytes(void *data, int n);
extern ZTDLLEXPORT void kxSwapShorts(void *data, int n);
extern ZTDLLEXPORT void kxSwapFloats(void *data, int n);
extern ZTDLLEXPORT void kxSwapWords(void *data, int n);
extern ZTDLLEXPORT void kxSwapDoubles(void *data, int n);
ZT_EXTERN_C_END

// Highest opcode a stream may hold, and the number of named opcodes.
#define FLT_MAX_OPCODE 226
#define FLT_NUM_OPCODE_NAMES 126

// Images of this size or more are refused before anything is allocated.
#define FLT_MAX_IMAGE_SIZE (1LL << 31)

extern const char *const fltOpcodeNames[FLT_NUM_OPCODE_NAMES];
// The opcode's name, or "Bad opcode number for name".
const char *GetOpcodeName(int opcode);

// Where and why a pass stopped.
struct fltStreamFault {
    long long offset; // of the record
    int opcode;
    int length;
    const char *reason; // NULL when the pass went through
};

// The records and continuation-record headers the swap pass has looked
// at: its count of work, which grows with the records of the files it
// converts.
extern long long fltPassWork;

// The swap pass over an image of size bytes: 1 when every record was
// converted, 0 for a malformed record (or a length of 0), -1 for an
// opcode above FLT_MAX_OPCODE. fault, when given, says where.
int fltConvertImage(uint8_t *data, size_t size, fltStreamFault *fault);

// Reads the named file whole into a new block (freed with ztFree): 1 when
// every byte was read, 0 otherwise (data NULL).
int openFile(const char *name, uint8_t **data, long long *size);
// openFile, then the swap pass: 1, 0 or -1 as the pass answers (0 also
// when the file could not be read); data is NULL and size -1 on failure.
int openAndConvertFile(const char *name, uint8_t **data, long long *size,
                       fltStreamFault *fault = NULL);
// Finds the file on the search path, reads and converts it, and answers
// its image when it starts with a header record; NULL after a message
// otherwise. The caller frees the image with ztFree.
uint8_t *loadFltFile(const char *name, long long *size);

// The attribute mask of a mesh's local vertex pool (opcode 85): what each
// vertex holds, in this order: position (three doubles), colour (an index
// or a packed colour, 32 bits), normal (three floats), then a pair of
// texture coordinates (floats) for the base layer and each upper layer.
#define FLT_POOL_POSITION 0x80000000u
#define FLT_POOL_COLOR_INDEX 0x40000000u
#define FLT_POOL_COLOR_PACKED 0x20000000u
#define FLT_POOL_COLORS (FLT_POOL_COLOR_INDEX | FLT_POOL_COLOR_PACKED)
#define FLT_POOL_NORMAL 0x10000000u
#define FLT_POOL_UV_BASE 0x08000000u
#define FLT_POOL_UV_LAYERS 0x0ff00000u // the base layer and seven more

// The texture-coordinate pairs a pool's vertex holds.
inline int fltPoolLayers(uint32_t mask) { return __builtin_popcount(mask & FLT_POOL_UV_LAYERS); }
// The bytes a pool's vertex takes.
inline int fltPoolVertexSize(uint32_t mask)
{
    return ((mask & FLT_POOL_POSITION) ? 24 : 0) + ((mask & FLT_POOL_COLORS) ? 4 : 0) +
           ((mask & FLT_POOL_NORMAL) ? 12 : 0) + 8 * fltPoolLayers(mask);
}

// Records that continuation records (opcode 23) may carry on past the
// 65,535 bytes a record can hold: vertex and morph lists, and a mesh's
// vertex pool and primitives. The pass converts each with its
// continuations as one record.
inline bool fltContinues(int opcode)
{
    return opcode == 72 || opcode == 85 || opcode == 86 || opcode == 89;
}

// One record of a converted image. A field not wholly inside the record
// is absent: the accessors answer the default given.
struct fltRecord {
    const uint8_t *p;
    int opcode;
    int length;

    static fltRecord at(const uint8_t *image, size_t offset)
    {
        fltRecord r;
        r.p = image + offset;
        uint16_t v; // opcode and length, in host order after the pass
        memcpy(&v, image + offset, 2);
        r.opcode = v;
        memcpy(&v, image + offset + 2, 2);
        r.length = v;
        return r;
    }
    bool has(int offset, int width) const { return offset >= 0 && offset + width <= length; }

    template <class T> T get(int offset, T absent) const
    {
        if (!has(offset, (int)sizeof(T)))
            return absent;
        T v;
        memcpy(&v, p + offset, sizeof v);
        return v;
    }
    // A field the pass left in file order (big-endian).
    template <class T> T getBE(int offset, T absent) const
    {
        if (!has(offset, (int)sizeof(T)))
            return absent;
        uint8_t b[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); i++)
            b[i] = p[offset + sizeof(T) - 1 - i];
        T v;
        memcpy(&v, b, sizeof v);
        return v;
    }
};

// The record at p of a converted image read whole: with the continuation
// records that follow it, when it may have some and has, their bytes after
// their headers gathered behind its own into `store` (its length then the
// sum); in place otherwise. `next` is set to the record after the last
// continuation.
fltRecord fltWholeRecord(const uint8_t *p, const uint8_t *end, std::vector<uint8_t> &store,
                         const uint8_t **next);

#endif
