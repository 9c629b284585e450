/* Raw texture image files (.zti): the header record, the table of texel
 * types and the helpers the texture file readers and writers share. They
 * are exported under short, general names (fread32, find_in_table...), so
 * qv.h does not include this header: include it where they are wanted.
 *
 * A .zti file is a header of 13 unsigned 32-bit words, big-endian, then
 * the data of each image: level 0 and, when the mipmap word is set, every
 * further level down to 1 x 1 x 1, each level texel size x s x t x r bytes
 * (rows not padded) rounded up to a multiple of 4.
 * Compiles as C and as C++. */
#ifndef ZT_TEX_IMAGE_FILES_H
#define ZT_TEX_IMAGE_FILES_H

#include <ztBase.h>
#include <stdio.h>

ZT_EXTERN_C_BEGIN

#define ZTI_MAGIC 0xdb0fdb00u   /* bytes DB 0F DB 00 in a file */
#define ZTI_VERSION 0
#define ZTI_HEADER_WORDS 13
#define ZTI_HEADER_SIZE 52      /* also the data offset written */
#define ZTI_NUM_TYPES 12

typedef struct zti_header_t {
    uint32_t magic;
    uint32_t version;
    uint32_t dataOffset;  /* the first image's data */
    uint32_t dataSize;    /* bytes of one image, every stored level included */
    uint32_t s, t, r;
    uint32_t components;  /* 1 to 4 */
    uint32_t type;        /* 1-based index into ztif_table */
    uint32_t flip;        /* reverse the components of every texel on reading */
    uint32_t mipmaps;     /* the data holds the levels after level 0 */
    uint32_t numImages;
    uint32_t alignment;   /* images after the first start at this multiple */
} zti_header_t;

/* The OpenGL type of each .zti type index: ztif_table[0] is the count
 * (12), ztif_table[i] the type of index i. */
extern ZTDLLEXPORT const int ztif_table[ZTI_NUM_TYPES + 1];

/* Byte-reverses the 13 header words in place. */
extern ZTDLLEXPORT void swap_zti_header(zti_header_t *header);
/* Read count big-endian 32-bit (16-bit) values into buffer in host order;
 * answer the number of whole values read. */
extern ZTDLLEXPORT int fread32(void *buffer, int count, FILE *file);
extern ZTDLLEXPORT int fread16(void *buffer, int count, FILE *file);
/* Bytes of one texel of an OpenGL type from ztif_table with `components`
 * components; 0 for any other type. */
extern ZTDLLEXPORT int compute_texel_size(int type, int components);
/* Bytes of a row of `width` texels: rows are not padded. */
extern ZTDLLEXPORT size_t compute_row_size(int texelSize, int width);
/* The 1-based index of value in a counted table (table[0] entries follow).
 * When absent it warns that the type cannot be saved and answers 1. */
extern ZTDLLEXPORT int find_in_table(const int *table, int value);
/* Reverses the order of the components within each of the s x t texels
 * of data (rows back to back, not padded); componentSize is 1, 2 or 4
 * bytes. Works in place and answers data. */
extern ZTDLLEXPORT void *_qv_flip_components(void *data, int s, int t,
                                             int components,
                                             int componentSize);

ZT_EXTERN_C_END

#endif /* ZT_TEX_IMAGE_FILES_H */
