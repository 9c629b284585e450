/* Colour-cell compression: images of one-byte channel values (1 luminance,
 * 2 luminance and alpha, 3 red green blue, 4 red green blue alpha; rows
 * packed without padding) stored as cells of 4 x 4 texels, each with two
 * end colours and a 2-bit choice per texel among four colours spread
 * between them, plus the same for alpha. Cells are 8 bytes (1 and 3
 * channels) or 16 bytes (2 and 4 channels), little-endian; a partial cell
 * at the right or top edge is neither stored nor decoded.
 *
 * Messages go to the standard error stream. The coders answer 0, or -1
 * when they did nothing; the allocators answer a zero-filled buffer to be
 * released with free(), or NULL. Compiles as C and as C++. */
#ifndef ZT_COLOR_CELL_H
#define ZT_COLOR_CELL_H

#include <ztBase.h>

ZT_EXTERN_C_BEGIN

/* The only element type accepted (the OpenGL enumerant GL_UNSIGNED_BYTE). */
#define ZT_CCC_UNSIGNED_BYTE 0x1401

extern ZTDLLEXPORT int fromCCC(const void *cells, int width, int height,
                               int channels, int type, unsigned char *dst);
extern ZTDLLEXPORT int toCCC(const unsigned char *image, int width, int height,
                             int channels, int type, void *cells);
extern ZTDLLEXPORT void *malloc_ccc(int width, int height, int channels,
                                    int type);
extern ZTDLLEXPORT void *malloc_rgb(int width, int height, int channels,
                                    int type);
/* Bytes of cell data for an image (what malloc_ccc allocates), or 0 for a
 * channel count outside 1-4 or a negative size. Readers compare it with the
 * data a file holds before decoding. */
extern ZTDLLEXPORT size_t ccc_datasize(int width, int height, int channels);
/* A colour packed 0xRRGGBB with the bits that 5-6-5 drops cleared. */
extern ZTDLLEXPORT unsigned int to565(unsigned int rgb);

ZT_EXTERN_C_END

#endif /* ZT_COLOR_CELL_H */
