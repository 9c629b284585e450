/* Run-length RGB image files (magic 474): a small library of plain
 * functions that reads and writes images of up to three dimensions (xsize
 * pixels per row, ysize rows per channel, zsize channels), one row of one
 * channel at a time, as arrays of unsigned 16-bit values whatever the file
 * stores. Files are written big-endian and read in either byte order.
 *
 * Errors go to the library's own handler: by default the message is printed
 * on the standard error stream and the process ends with status 1; an
 * application that installs a handler with i_seterror() gets the message
 * instead and the failing call answers its failure result (NULL or -1).
 * Compiles as C and as C++. */
#ifndef ZT_RGB_IMAGE_H
#define ZT_RGB_IMAGE_H

#include <ztBase.h>

ZT_EXTERN_C_BEGIN

#define IMG_MAGIC 474
#define IMG_HEADER_SIZE 512 /* row data or tables start here */
#define IMG_RECORD_SIZE 152 /* header bytes written and read */
#define IMG_NAME_SIZE 80

/* type word: high byte the storage, low byte the bytes per channel value */
#define IMG_TYPEMASK 0xff00
#define IMG_BPPMASK 0x00ff
#define IMG_ITYPE_VERBATIM 0x0000
#define IMG_ITYPE_RLE 0x0100
#define IMG_ISRLE(type) (((type) & IMG_TYPEMASK) == IMG_ITYPE_RLE)
#define IMG_ISVERBATIM(type) (((type) & IMG_TYPEMASK) == IMG_ITYPE_VERBATIM)
#define IMG_BPP(type) ((type) & IMG_BPPMASK)
#define IMG_RLE(bpp) (IMG_ITYPE_RLE | (bpp))
#define IMG_VERBATIM(bpp) (IMG_ITYPE_VERBATIM | (bpp))

/* flags */
#define IMG_READ 0x01
#define IMG_WRITE 0x02
#define IMG_EOF 0x10
#define IMG_ERR 0x20
#define IMG_RW 0x80

/* A row length of -1 in the length table: the row was never written. */
#define IMG_NOROW (-1)

/* The open image. The header fields come first, as in the file; the rest
 * is the library's working state. */
typedef struct image_t {
    unsigned short magic;
    unsigned short type;
    unsigned short dim;
    unsigned short xsize;
    unsigned short ysize;
    unsigned short zsize;
    uint32_t min;
    uint32_t max;
    uint32_t wastebytes;
    char name[IMG_NAME_SIZE]; /* not necessarily terminated */
    int32_t colormap;

    int file;              /* descriptor */
    unsigned short flags;  /* IMG_READ, IMG_WRITE, IMG_RW, IMG_EOF, IMG_ERR */
    short dorev;           /* file values are byte-swapped against the host */
    unsigned int x, y, z;  /* current position */
    int cnt;               /* values left in the pixel buffer */
    unsigned short *ptr;   /* next value of the pixel buffer */
    unsigned short *base;  /* the pixel buffer (getpix/putpix) */
    unsigned short *tmpbuf; /* scratch row for file transfers */
    int64_t offset;        /* where the descriptor is believed to be; -1 unknown */
    uint32_t rleend;       /* end of run-length data (writing) */
    uint32_t *rowstart;    /* run-length row offsets, ysize*zsize */
    int32_t *rowsize;      /* run-length row lengths in bytes, -1 unwritten */
} image_t;

typedef void (*i_errfunc_t)(char *message);

extern ZTDLLEXPORT image_t *iopen(const char *file, const char *mode,
                                  unsigned int type, unsigned int dim,
                                  unsigned int xsize, unsigned int ysize,
                                  unsigned int zsize);
extern ZTDLLEXPORT image_t *fiopen(int fd, const char *mode, unsigned int type,
                                   unsigned int dim, unsigned int xsize,
                                   unsigned int ysize, unsigned int zsize);
extern ZTDLLEXPORT int iclose(image_t *image);
extern ZTDLLEXPORT int iflush(image_t *image);

/* Row transfer: buffer holds xsize values. Answer xsize; getrow answers 0
 * for an image whose storage kind is neither verbatim nor run-length or
 * whose values are neither 1 nor 2 bytes (once the error handler
 * returns), and -1 for any other failure. */
extern ZTDLLEXPORT int getrow(image_t *image, unsigned short *buffer,
                              unsigned int y, unsigned int z);
extern ZTDLLEXPORT int putrow(image_t *image, const unsigned short *buffer,
                              unsigned int y, unsigned int z);

/* Sequential access, row after row, channel after channel. */
extern ZTDLLEXPORT int getpix(image_t *image);
extern ZTDLLEXPORT int putpix(image_t *image, unsigned int value);
extern ZTDLLEXPORT int ifilbuf(image_t *image);
extern ZTDLLEXPORT int iflsbuf(image_t *image);

extern ZTDLLEXPORT void isetname(image_t *image, const char *name);
extern ZTDLLEXPORT void isetcolormap(image_t *image, int colormap);

/* Installs the error handler; NULL restores the default (print, exit 1). */
extern ZTDLLEXPORT void i_seterror(i_errfunc_t handler);
/* The installed handler; NULL while the default is in force. */
extern ZTDLLEXPORT i_errfunc_t i_geterror(void);
extern ZTDLLEXPORT void i_errhdlr(const char *format, ...) ZT_PRINTF(1, 2);

/* Helpers. */
extern ZTDLLEXPORT int64_t img_seek(image_t *image, unsigned int y,
                                    unsigned int z);
extern ZTDLLEXPORT int img_badrow(image_t *image, unsigned int y,
                                  unsigned int z);
extern ZTDLLEXPORT int64_t img_optseek(image_t *image, int64_t offset);
extern ZTDLLEXPORT long img_read(image_t *image, void *buffer, size_t count);
extern ZTDLLEXPORT long img_write(image_t *image, const void *buffer,
                                  size_t count);
extern ZTDLLEXPORT int32_t img_getrowsize(image_t *image);
extern ZTDLLEXPORT int img_setrowsize(image_t *image, int32_t length,
                                      unsigned int y, unsigned int z);
/* Compacts count 16-bit values (inBytes 2) into run-length elements of
 * outBytes (1 or 2) bytes, at most outCapacity elements, host order.
 * Answers the number of elements written with the terminator, or 0. */
extern ZTDLLEXPORT int img_rle_compact(const unsigned short *in, int inBytes,
                                       void *out, int outBytes, int count,
                                       size_t outCapacity);
/* Expands the run-length elements (inBytes 1 or 2, host order) found in
 * inLength bytes into at most outCount 16-bit values (outBytes 2).
 * Answers the number of values written, or -1 when the runs are corrupt:
 * more values than outCount, or a run cut off by the end of the input. */
extern ZTDLLEXPORT long img_rle_expand(const void *in, int inBytes,
                                       unsigned short *out, int outBytes,
                                       size_t inLength, size_t outCount);
extern ZTDLLEXPORT void cvtshorts(void *buffer, size_t nbytes);
extern ZTDLLEXPORT void cvtlongs(void *buffer, size_t nbytes);
extern ZTDLLEXPORT void cvtimage(image_t *image);
/* A zeroed row buffer large enough for the worst-case run-length row. */
extern ZTDLLEXPORT unsigned short *ibufalloc(image_t *image);
/* Its size in bytes for a row of xsize values. */
extern ZTDLLEXPORT size_t img_rowbufsize(unsigned int xsize);

ZT_EXTERN_C_END

#endif /* ZT_RGB_IMAGE_H */
