// Run-length RGB image files: open and close, row transfer, sequential
// access and the run-length coder.
//
// Every number taken from a file is treated as hostile: the tables are read
// in growing chunks so that a header cannot make the library allocate more
// than the file holds, row lengths are checked against the row buffer, and
// the expander never writes past the row. The header is written and read
// field by field in a fixed byte order, whatever the record's layout.
#include <ztImageCodecHelpers.h>
#include <ztRGBImage.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads and writes image files row by row, stored either verbatim or run-length coded, with
// value-by-value access layered on top. openImage builds the record, getrow and putrow move one
// row through tmpbuf after img_seek has positioned the file, and getpix and putpix work on a
// second buffer that ifilbuf and iflsbuf refill or write through those row calls. The record
// carries the shared state: the current row, the remembered file offset and the run-length tables.
// A written file is complete only after iclose, which stores the final header and tables.
constexpr uint32_t kMinStart = 10000000u; // min before any row is written
// A count has seven bits, with 0x80 as the literal mark, so longer stretches are split: 300 equal
// values become runs of 126, 126 and 48.
constexpr int kMaxRun = 126;
constexpr size_t kTableChunk = 1u << 16; // table entries read per step

// Shared by all images in the process, not kept per image.
i_errfunc_t errorHandler = nullptr;

bool hostIsBig()
{
    const uint16_t one = 1;
    unsigned char first;
    memcpy(&first, &one, 1);
    return first == 0;
}

// Built from single bytes, so neither the host's byte order nor alignment matters: bytes 01 02
// give 0x0102 when big and 0x0201 otherwise.
uint16_t get16(const unsigned char *p, bool big)
{
    return big ? (uint16_t)((p[0] << 8) | p[1]) : (uint16_t)((p[1] << 8) | p[0]);
}

uint32_t get32(const unsigned char *p, bool big)
{
    return big ? ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) |
                     ((uint32_t)p[2] << 8) | p[3]
               : ((uint32_t)p[3] << 24) | ((uint32_t)p[2] << 16) |
                     ((uint32_t)p[1] << 8) | p[0];
}

void put16be(unsigned char *p, uint16_t v)
{
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
}

void put32be(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

uint16_t swap16(uint16_t v) { return (uint16_t)((v << 8) | (v >> 8)); }

uint32_t swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// The file's byte order: the record keeps whether it differs from the host.
bool fileIsBig(const image_t *image)
{
    return image->dorev ? !hostIsBig() : hostIsBig();
}

// Copies fields without judging them; openImage checks the magic, and the row functions check
// type, dim and row numbers when they use them. The name may fill its field and then has no
// terminator.
void parseHeader(image_t *image, const unsigned char *b, bool big)
{
    image->magic = get16(b + 0, big);
    image->type = get16(b + 2, big);
    image->dim = get16(b + 4, big);
    image->xsize = get16(b + 6, big);
    image->ysize = get16(b + 8, big);
    image->zsize = get16(b + 10, big);
    image->min = get32(b + 12, big);
    image->max = get32(b + 16, big);
    image->wastebytes = get32(b + 20, big);
    memcpy(image->name, b + 24, IMG_NAME_SIZE);
    image->colormap = (int32_t)get32(b + 104, big);
}

// Bytes 108-151 (the writer's working fields) are written as zeros.
void formatHeader(const image_t *image, unsigned char *b)
{
    memset(b, 0, IMG_RECORD_SIZE);
    put16be(b + 0, image->magic);
    put16be(b + 2, image->type);
    put16be(b + 4, image->dim);
    put16be(b + 6, image->xsize);
    put16be(b + 8, image->ysize);
    put16be(b + 10, image->zsize);
    put32be(b + 12, image->min);
    put32be(b + 16, image->max);
    put32be(b + 20, image->wastebytes);
    memcpy(b + 24, image->name, IMG_NAME_SIZE);
    put32be(b + 104, (uint32_t)image->colormap);
}

// Both factors are 16-bit, so the largest product, 65535 * 65535 = 4294836225, still fits 32
// unsigned bits.
size_t tableEntries(const image_t *image)
{
    return (size_t)image->ysize * image->zsize;
}

// Row index of (y, z), or -1 for a dim other than 1-3.
int64_t rowIndex(const image_t *image, unsigned int y, unsigned int z)
{
    switch (image->dim) {
    case 1: return 0;
    case 2: return y;
    // The rows of a channel lie together: with ysize 4, row 1 of channel 2 has index 1 + 2 * 4 =
    // 9.
    case 3: return (int64_t)y + (int64_t)z * image->ysize;
    default: return -1;
    }
}

bool openForReading(const image_t *image)
{
    return (image->flags & (IMG_READ | IMG_RW)) != 0;
}

bool openForWriting(const image_t *image)
{
    return (image->flags & (IMG_WRITE | IMG_RW)) != 0;
}

// Works on a half-built record because calloc left its unset pointers null. The descriptor is not
// closed here; iclose and the failure path of openImage deal with it.
void freeImage(image_t *image)
{
    free(image->base);
    free(image->tmpbuf);
    free(image->rowstart);
    free(image->rowsize);
    free(image);
}

// Reads a table of n 32-bit words, growing the allocation only as far as
// the file delivers words, so a lying header costs no more memory than the
// file's own size.
void *readTable(image_t *image, size_t n)
{
    unsigned char *table = nullptr;
    size_t have = 0, capacity = 0;
    while (have < n) {
        const size_t want = std::min(n - have, kTableChunk);
        if (have + want > capacity) {
            // The capacity doubles but stops at n. For 200000 entries it goes 65536, 131072,
            // 200000, each step taken only after the earlier chunks were really read.
            capacity = std::min(n, std::max(capacity * 2, have + want));
            void *grown = realloc(table, std::max<size_t>(capacity, 1) * 4);
            if (grown == nullptr) {
                free(table);
                return nullptr;
            }
            table = static_cast<unsigned char *>(grown);
        }
        if (img_read(image, table + have * 4, want * 4) != (long)(want * 4)) {
            free(table);
            return nullptr;
        }
        have += want;
    }
    // With n == 0 the loop allocates nothing; a small block is returned so that null can only mean
    // failure.
    if (table == nullptr)
        table = static_cast<unsigned char *>(malloc(4));
    if (table == nullptr)
        return nullptr;
    // The words are turned into host order in place; get32 takes in all four bytes before memcpy
    // overwrites them.
    const bool big = fileIsBig(image);
    for (size_t i = 0; i < n; i++) {
        const uint32_t v = get32(table + i * 4, big);
        memcpy(table + i * 4, &v, 4);
    }
    return table;
}

// Writes a table of n host-order words big-endian, in chunks.
bool writeTable(image_t *image, const uint32_t *table, size_t n)
{
    // Converting through a local buffer, 1024 words at a time, leaves the image's own table in
    // host order.
    unsigned char chunk[4096];
    size_t done = 0;
    while (done < n) {
        const size_t k = std::min(n - done, sizeof chunk / 4);
        for (size_t i = 0; i < k; i++)
            put32be(chunk + i * 4, table[done + i]);
        if (img_write(image, chunk, k * 4) != (long)(k * 4))
            return false;
        done += k;
    }
    return true;
}

// Moves the sequential position to the next row; sets the end flag once
// the last row of the last channel has been passed.
void advance(image_t *image)
{
    // With 2 rows and 3 channels, (y 1, z 0) moves to (0, 1), while (1, 2) goes to (0, 2) and sets
    // IMG_EOF. Keeping z at the last channel leaves the position within the image.
    if (++image->y >= image->ysize) {
        image->y = 0;
        if (++image->z >= image->zsize) {
            image->z = image->zsize ? image->zsize - 1u : 0u;
            image->flags |= IMG_EOF;
        }
    }
}

// Common part of iopen and fiopen: a null file means that fd was supplied by the caller. Type, dim
// and sizes matter only for writing, since reading takes them from the header. Returns null on
// failure; on success the image must go to iclose.
image_t *openImage(int fd, const char *file, const char *mode,
                   unsigned int type, unsigned int dim, unsigned int xsize,
                   unsigned int ysize, unsigned int zsize)
{
    const char m0 = mode ? mode[0] : '\0';
    // The test of m0 keeps mode[1] from being read for a null or zero-length mode. Any mode that
    // does not start with 'w' opens for reading.
    if (m0 != '\0' && mode[1] == '+') {
        i_errhdlr("iopen: read/write mode not supported\n");
        return nullptr;
    }
    const bool writing = m0 == 'w';
    image_t *image = static_cast<image_t *>(calloc(1, sizeof(image_t)));
    if (image == nullptr)
        return nullptr;
    // Marks the file position as unknown, which makes the first img_optseek do a real lseek.
    image->offset = -1;
    const bool ownFd = file != nullptr;

    // Undoes a partial open. Only a descriptor opened here is closed; one passed to fiopen remains
    // the caller's when opening fails.
    auto fail = [&]() -> image_t * {
        if (ownFd && fd >= 0)
            close(fd);
        freeImage(image);
        return nullptr;
    };

    if (writing) {
        if (dim < 2)
            ysize = 1;
        if (dim < 3)
            zsize = 1;
        // The header fields are 16 bits wide. Testing before creat also means that an oversized
        // request does not truncate an existing file.
        if (xsize > 0xffff || ysize > 0xffff || zsize > 0xffff) {
            i_errhdlr("iopen: image size %ux%ux%u too large\n", xsize, ysize,
                      zsize);
            return fail();
        }
        if (ownFd)
            fd = creat(file, 0666);
        if (fd < 0) {
            i_errhdlr("iopen: can't open output file %s\n",
                      file ? file : "(descriptor)");
            return fail();
        }
        image->file = fd;
        image->magic = IMG_MAGIC;
        image->type = (unsigned short)type;
        image->xsize = (unsigned short)xsize;
        image->ysize = (unsigned short)ysize;
        image->zsize = (unsigned short)zsize;
        // Derived from the sizes, not from the argument: 64 x 32 x 1 asked for with dim 3 is
        // stored as 2, while 64 x 1 x 3 is stored as 3.
        image->dim = zsize > 1 ? 3 : ysize > 1 ? 2 : 1;
        image->min = kMinStart;
        image->max = 0;
        isetname(image, "no name");
        image->wastebytes = 0;
        image->dorev = 0;
        unsigned char header[IMG_RECORD_SIZE];
        // A first version of the header; iclose writes it again with the final min, max and
        // wastebytes. The seek must succeed, so output that cannot seek is refused.
        formatHeader(image, header);
        if (img_optseek(image, 0) < 0 ||
            img_write(image, header, IMG_RECORD_SIZE) != IMG_RECORD_SIZE) {
            i_errhdlr("iopen: error on write of image header\n");
            return fail();
        }
        image->flags = IMG_WRITE;
    } else {
        if (ownFd)
            fd = open(file, O_RDONLY);
        if (fd < 0)
            return fail();
        image->file = fd;
        unsigned char header[IMG_RECORD_SIZE];
        img_optseek(image, 0); // a pipe reads from where it stands
        if (img_read(image, header, IMG_RECORD_SIZE) != IMG_RECORD_SIZE) {
            i_errhdlr("iopen: error on read of image header\n");
            return fail();
        }
        // The magic reveals the byte order. If it does not match as big-endian, the header is
        // parsed the other way round, and a file matching neither order fails the test below.
        bool big = true;
        if (get16(header, true) != IMG_MAGIC)
            big = false;
        parseHeader(image, header, big);
        if (image->magic != IMG_MAGIC) {
            i_errhdlr("iopen: bad magic in image file %x\n", image->magic);
            return fail();
        }
        // A big-endian file sets this on a little-endian host; fileIsBig later recovers the file's
        // order from it.
        image->dorev = big != hostIsBig();
        image->flags = IMG_READ;
    }

    if (IMG_ISRLE(image->type)) {
        const size_t n = tableEntries(image);
        // Two tables of one 32-bit word per row follow the header, and the row data starts after
        // them: 32 rows of 3 channels give 96 entries, thus 768 bytes of tables.
        const uint64_t dataStart = IMG_HEADER_SIZE + 8 * (uint64_t)n;
        image->rleend = (uint32_t)std::min<uint64_t>(dataStart, UINT32_MAX);
        if (writing) {
            // Offsets in the file are 32-bit: tables past 4 GiB cannot be
            // addressed.
            if (dataStart > UINT32_MAX) {
                i_errhdlr("iopen: error on table alloc\n");
                return fail();
            }
            image->rowstart = static_cast<uint32_t *>(calloc(n ? n : 1, 4));
            image->rowsize = static_cast<int32_t *>(malloc((n ? n : 1) * 4));
            if (image->rowstart == nullptr || image->rowsize == nullptr) {
                i_errhdlr("iopen: error on table alloc\n");
                return fail();
            }
            // Marks each row as not yet written, so img_setrowsize does not count a first write as
            // waste. A row that is never put keeps this mark in the saved table.
            for (size_t i = 0; i < n; i++)
                image->rowsize[i] = IMG_NOROW;
        } else {
            if (img_optseek(image, IMG_HEADER_SIZE) < 0 ||
                (image->rowstart = static_cast<uint32_t *>(readTable(image, n))) ==
                    nullptr) {
                i_errhdlr("iopen: error on read of rowstart\n");
                return fail();
            }
            // No seek is needed: rowsize directly follows rowstart, and reading the first table
            // has left the file there. The two reads must keep this order.
            image->rowsize = static_cast<int32_t *>(readTable(image, n));
            if (image->rowsize == nullptr) {
                i_errhdlr("iopen: error on read of rowsize\n");
                return fail();
            }
        }
    }

    // Has to wait until xsize is known, from the arguments or from the header, because the
    // buffer's size depends on it.
    image->tmpbuf = ibufalloc(image);
    if (image->tmpbuf == nullptr) {
        i_errhdlr("iopen: error on tmpbuf alloc %d\n", image->xsize);
        return fail();
    }
    image->x = image->y = image->z = 0;
    image->cnt = 0;
    image->ptr = image->base = nullptr;
    img_optseek(image, IMG_HEADER_SIZE);
    return image;
}

// Moves count bytes between the file and buffer with io (read or write),
// retrying partial transfers; a failed or short transfer leaves the
// remembered offset unknown, so the next seek is always performed.
template <typename Byte, typename Io>
long transfer(image_t *image, Byte *buffer, size_t count, Io io)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = io(image->file, buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    if (done == count && image->offset >= 0)
        image->offset += (int64_t)count;
    else
        image->offset = -1;
    // Callers compare this with the count they asked for; both an error and the end of the file
    // show up as a smaller number, not as a negative one.
    return (long)done;
}


} // namespace

extern "C" {

void i_seterror(i_errfunc_t handler) { errorHandler = handler; }

i_errfunc_t i_geterror(void) { return errorHandler; }

// With a handler set, this formats the message, cut to 2047 characters, and returns, so each
// caller still has to fail by itself. Without one it prints to stderr and ends the process.
void i_errhdlr(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    if (errorHandler != nullptr) {
        char message[2048];
        vsnprintf(message, sizeof message, format, args);
        va_end(args);
        errorHandler(message);
        return;
    }
    vfprintf(stderr, format, args);
    va_end(args);
    exit(1);
}

// Three different 16-bit values code as three runs of one plus a terminator, 7 elements or 14
// bytes, more than the 12 that the first term gives. With the extra 16 the buffer has 28.
size_t img_rowbufsize(unsigned int xsize)
{
    // (xsize + xsize/64) 32-bit words hold the worst-case run-length row of
    // long rows; the 16 bytes more cover rows of one to three 16-bit values,
    // whose runs and terminator outgrow that.
    return ((size_t)xsize + xsize / 64) * 4 + 16;
}

// The zero fill matters for putpix: a first row left incomplete is written with zeros after its
// last value. freeImage releases the buffers held in the record.
unsigned short *ibufalloc(image_t *image)
{
    return static_cast<unsigned short *>(calloc(1, img_rowbufsize(image->xsize)));
}

// A null name is replaced because openImage would otherwise take it to mean that a descriptor was
// supplied.
image_t *iopen(const char *file, const char *mode, unsigned int type,
               unsigned int dim, unsigned int xsize, unsigned int ysize,
               unsigned int zsize)
{
    if (file == nullptr)
        file = "";
    return openImage(-1, file, mode, type, dim, xsize, ysize, zsize);
}

// Once this succeeds the image owns the descriptor, and iclose closes it.
image_t *fiopen(int fd, const char *mode, unsigned int type, unsigned int dim,
                unsigned int xsize, unsigned int ysize, unsigned int zsize)
{
    return openImage(fd, nullptr, mode, type, dim, xsize, ysize, zsize);
}

// Writes out a row that putpix has begun. The row goes out at full width, and the position then
// moves on, so values put afterwards start the next row. Returns 0 when nothing is waiting.
int iflush(image_t *image)
{
    if (image == nullptr || image->base == nullptr || !openForWriting(image))
        return 0;
    if (image->ptr == image->base)
        return 0;
    return iflsbuf(image);
}

// The order matters: flushing the last row can still change min, max and the tables, so it
// precedes the header, and the tables follow. After a failure it still frees the record and closes
// the descriptor, then returns -1. The image must not be used again.
int iclose(image_t *image)
{
    if (image == nullptr)
        return -1;
    int result = 0;
    image->dorev = !hostIsBig(); // written big-endian
    if (iflush(image) < 0)
        result = -1;
    if (openForWriting(image)) {
        unsigned char header[IMG_RECORD_SIZE];
        formatHeader(image, header);
        if (img_optseek(image, 0) < 0 ||
            img_write(image, header, IMG_RECORD_SIZE) != IMG_RECORD_SIZE) {
            i_errhdlr("iclose: error on write of image header\n");
            result = -1;
        } else if (IMG_ISRLE(image->type) && image->rowstart != nullptr) {
            const size_t n = tableEntries(image);
            if (img_optseek(image, IMG_HEADER_SIZE) < 0 ||
                !writeTable(image, image->rowstart, n)) {
                i_errhdlr("iclose: error on write of rowstart\n");
                result = -1;
            } else if (!writeTable(image, reinterpret_cast<uint32_t *>(image->rowsize),
                                   n)) {
                i_errhdlr("iclose: error on write of rowsize\n");
                result = -1;
            }
        }
    }
    // Saved first, because freeImage releases the record that holds it.
    const int fd = image->file;
    freeImage(image);
    if (close(fd) != 0) {
        i_errhdlr("iclose: error on close of file\n");
        result = -1;
    }
    return result;
}

int img_badrow(image_t *image, unsigned int y, unsigned int z)
{
    return y >= image->ysize || z >= image->zsize;
}

// Skips the lseek when the remembered offset already matches, so rows in file order cost no extra
// calls. This relies on the descriptor being moved only through these functions; a failed seek
// marks the offset unknown.
int64_t img_optseek(image_t *image, int64_t offset)
{
    if (offset < 0)
        return -1;
    if (image->offset != offset) {
        if (lseek(image->file, (off_t)offset, SEEK_SET) != (off_t)offset) {
            image->offset = -1;
            return -1;
        }
        image->offset = offset;
    }
    return offset;
}


long img_read(image_t *image, void *buffer, size_t count)
{
    return transfer(image, static_cast<char *>(buffer), count,
                    [](int fd, char *b, size_t n) { return read(fd, b, n); });
}

long img_write(image_t *image, const void *buffer, size_t count)
{
    return transfer(image, static_cast<const char *>(buffer), count,
                    [](int fd, const char *b, size_t n) { return write(fd, b, n); });
}

// Also sets the current row, which img_getrowsize reads and from which getpix and putpix continue.
// Calling getrow or putrow for some row therefore moves the sequential position too.
int64_t img_seek(image_t *image, unsigned int y, unsigned int z)
{
    if (img_badrow(image, y, z)) {
        i_errhdlr("img_seek: row number out of range\n");
        return -1;
    }
    image->x = 0;
    image->y = y;
    image->z = z;
    const int64_t row = rowIndex(image, y, z);
    if (row < 0) {
        i_errhdlr("img_seek: weird dim\n");
        return -1;
    }
    // Verbatim rows all have the same length: with 100 two-byte values per row, row 9 starts 1800
    // bytes after the header.
    if (IMG_ISVERBATIM(image->type))
        return img_optseek(image, IMG_HEADER_SIZE +
                                      row * image->xsize * IMG_BPP(image->type));
    if (IMG_ISRLE(image->type))
        return img_optseek(image, image->rowstart[row]);
    i_errhdlr("img_seek: weird image type\n");
    return -1;
}

// Answers for the current row, so img_seek has to come first, as it does in getrow.
int32_t img_getrowsize(image_t *image)
{
    if (!IMG_ISRLE(image->type) || img_badrow(image, image->y, image->z))
        return IMG_NOROW;
    const int64_t row = rowIndex(image, image->y, image->z);
    return row < 0 ? IMG_NOROW : image->rowsize[row];
}

// Places the row at the end of the data, even when it was written before; the old bytes stay in
// the file and count as waste. With rleend at 1000, a row of 40 bytes rewritten as 60 moves to
// 1040, adds 40 to wastebytes and leaves rleend at 1100. The caller makes sure that rleend cannot
// overflow.
int img_setrowsize(image_t *image, int32_t length, unsigned int y,
                   unsigned int z)
{
    if (!IMG_ISRLE(image->type) || img_badrow(image, y, z))
        return -1;
    const int64_t row = rowIndex(image, y, z);
    if (row < 0)
        return -1;
    if (image->rowsize[row] != IMG_NOROW)
        image->wastebytes += (uint32_t)image->rowsize[row];
    image->rowstart[row] = image->rleend;
    image->rowsize[row] = length;
    image->rleend += (uint32_t)length;
    return 0;
}

// Expands one row into buffer, which must have room for xsize values, one short each whatever the
// file's value size. Returns xsize on success, 0 for a storage kind or value size it does not
// handle, and -1 for other failures.
int getrow(image_t *image, unsigned short *buffer, unsigned int y,
           unsigned int z)
{
    if (!openForReading(image))
        return -1;
    // Unused coordinates are ignored, not rejected: in an image of dim 2, each z reads the same
    // row.
    if (image->dim < 3)
        z = 0;
    if (image->dim < 2)
        y = 0;
    const unsigned bpp = IMG_BPP(image->type);
    if (!IMG_ISVERBATIM(image->type) && !IMG_ISRLE(image->type)) {
        i_errhdlr("getrow: weird image type\n");
        return 0;
    }
    if (bpp != 1 && bpp != 2) {
        i_errhdlr("getrow: weird bpp\n");
        return 0;
    }
    if (img_seek(image, y, z) < 0)
        return -1;
    const size_t xsize = image->xsize;
    const bool swap = fileIsBig(image) != hostIsBig();
    if (IMG_ISVERBATIM(image->type)) {
        if (bpp == 1) {
            // One-byte values pass through tmpbuf, since the caller's buffer takes them widened to
            // shorts.
            auto *bytes = reinterpret_cast<unsigned char *>(image->tmpbuf);
            if (img_read(image, bytes, xsize) != (long)xsize) {
                i_errhdlr("getrow: error on read of row\n");
                return -1;
            }
            for (size_t i = 0; i < xsize; i++)
                buffer[i] = bytes[i];
        } else {
            if (img_read(image, buffer, xsize * 2) != (long)(xsize * 2)) {
                i_errhdlr("getrow: error on read of row\n");
                return -1;
            }
            if (swap)
                cvtshorts(buffer, xsize * 2);
        }
        return (int)xsize;
    }

    const int32_t length = img_getrowsize(image);
    if (length == IMG_NOROW)
        return -1;
    // The length comes from the file and tmpbuf has img_rowbufsize bytes, so this test must
    // precede the read.
    if (length < 0 || (size_t)length > img_rowbufsize(image->xsize)) {
        i_errhdlr("getrow: run-length row of %d bytes too long\n", length);
        return -1;
    }
    if (img_read(image, image->tmpbuf, (size_t)length) != (long)length) {
        i_errhdlr("getrow: error on read of row\n");
        return -1;
    }
    // Runs are coded in elements as wide as the values, so counts and values are swapped alike,
    // before expanding. Clearing the low bit leaves an odd last byte out: 7 becomes 6.
    if (bpp == 2 && swap)
        cvtshorts(image->tmpbuf, (size_t)length & ~(size_t)1);
    const long n = img_rle_expand(image->tmpbuf, (int)bpp, buffer, 2,
                                  (size_t)length, xsize);
    if (n < 0) {
        i_errhdlr("getrow: bad run-length row\n");
        return -1;
    }
    // A row whose runs end early reads as zeros from there on.
    std::fill(buffer + n, buffer + xsize, (unsigned short)0);
    return (int)xsize;
}

// Stores one row, updating min and max, and for run-length files the row tables as well. Returns
// xsize, or -1 on failure. Verbatim rows have a fixed place, while run-length rows are appended.
int putrow(image_t *image, const unsigned short *buffer, unsigned int y,
           unsigned int z)
{
    image->dorev = !hostIsBig(); // files are always written big-endian
    if (!openForWriting(image))
        return -1;
    if (image->dim < 3)
        z = 0;
    if (image->dim < 2)
        y = 0;
    const unsigned bpp = IMG_BPP(image->type);
    if (!IMG_ISVERBATIM(image->type) && !IMG_ISRLE(image->type)) {
        i_errhdlr("putrow: weird image type\n");
        return -1;
    }
    if (bpp != 1 && bpp != 2) {
        i_errhdlr("putrow: weird bpp\n");
        return -1;
    }
    if (img_seek(image, y, z) < 0)
        return -1;
    const size_t xsize = image->xsize;
    // Range values are taken as they will be stored: with one byte per value, 0x1ff counts as 255.
    // The starting min lies above any 16-bit value and the starting max is 0, so the first value
    // sets both.
    const unsigned mask = bpp == 1 ? 0xffu : 0xffffu;
    for (size_t i = 0; i < xsize; i++) {
        const uint32_t v = buffer[i] & mask;
        image->min = std::min(image->min, v);
        image->max = std::max(image->max, v);
    }

    auto *out = reinterpret_cast<unsigned char *>(image->tmpbuf);
    size_t bytes;
    if (IMG_ISVERBATIM(image->type)) {
        bytes = xsize * bpp;
        for (size_t i = 0; i < xsize; i++) {
            if (bpp == 1)
                out[i] = (unsigned char)buffer[i];
            else
                put16be(out + 2 * i, buffer[i]);
        }
    } else {
        const int n = img_rle_compact(buffer, 2, out, (int)bpp, (int)xsize,
                                      img_rowbufsize(image->xsize) / bpp);
        // img_rle_compact counts elements, not bytes. It gives 0 on failure, so the swap below
        // then touches nothing before the error is reported.
        bytes = (size_t)n * bpp;
        if (bpp == 2 && !hostIsBig())
            cvtshorts(out, bytes);
        // Tested before img_setrowsize, so a row that would end past the 32-bit offset range
        // leaves the tables unchanged.
        if (n <= 0 || (uint64_t)image->rleend + bytes > UINT32_MAX) {
            i_errhdlr("putrow: error on write of row\n");
            return -1;
        }
        img_setrowsize(image, (int32_t)bytes, y, z);
        // The earlier img_seek went to the row's old start; img_setrowsize has just assigned a new
        // one, so the file must be positioned again.
        if (img_optseek(image, image->rowstart[rowIndex(image, y, z)]) < 0) {
            i_errhdlr("putrow: error on write of row\n");
            return -1;
        }
    }
    if (img_write(image, out, bytes) != (long)bytes) {
        i_errhdlr("putrow: error on write of row\n");
        return -1;
    }
    return (int)xsize;
}

// Reads the current row into base and returns its first value, or -1 with IMG_EOF or IMG_ERR set.
// getpix calls it when the buffer runs empty.
int ifilbuf(image_t *image)
{
    if (!openForReading(image) || (image->flags & IMG_EOF))
        return -1;
    if (image->base == nullptr) {
        image->base = ibufalloc(image);
        if (image->base == nullptr) {
            i_errhdlr("can't alloc image buffer\n");
            return -1;
        }
    }
    const int n = getrow(image, image->base, image->y, image->z);
    image->ptr = image->base;
    image->cnt = 0;
    if (n <= 0) {
        image->flags |= n < 0 ? IMG_ERR : IMG_EOF;
        return -1;
    }
    // The row just read is delivered in full; reading it may have reached
    // the end, which the next refill reports.
    advance(image);
    // One value is handed back right here, so one fewer remains in the buffer.
    image->cnt = n - 1;
    return *image->ptr++;
}

// Values lie in 0 to 65535, so -1 is unambiguous; the flags tell the end of the image from an
// error.
int getpix(image_t *image)
{
    if (!openForReading(image))
        return -1;
    if (image->cnt > 0) {
        image->cnt--;
        return *image->ptr++;
    }
    return ifilbuf(image);
}

// Writes the buffered row and readies the buffer for the next one. The position advances only if
// the row was written; after a failure IMG_ERR is set and the buffered values are gone.
int iflsbuf(image_t *image)
{
    if (!openForWriting(image) || image->base == nullptr)
        return -1;
    const int n = putrow(image, image->base, image->y, image->z);
    // Cleared so that a later row flushed before it is full ends in zeros, not in values of this
    // row.
    memset(image->base, 0, (size_t)image->xsize * 2);
    image->ptr = image->base;
    image->cnt = image->xsize;
    if (n != (int)image->xsize) {
        image->flags |= IMG_ERR;
        return -1;
    }
    advance(image);
    return 0;
}

// Returns the low 16 bits of the value, or -1. The row is written when its last value arrives, so
// an error in writing it appears only on that call. Once the last row is out, IMG_EOF makes
// further calls fail.
int putpix(image_t *image, unsigned int value)
{
    if (!openForWriting(image) || (image->flags & IMG_EOF))
        return -1;
    if (image->base == nullptr) {
        image->base = ibufalloc(image);
        if (image->base == nullptr) {
            i_errhdlr("flsbuf: error on buf alloc\n");
            return -1;
        }
        image->ptr = image->base;
        image->cnt = image->xsize;
    }
    if (image->cnt <= 0)
        return -1; // a row of no values
    *image->ptr++ = (unsigned short)value;
    if (--image->cnt == 0 && iflsbuf(image) < 0)
        return -1;
    return (int)(value & 0xffff);
}

void isetname(image_t *image, const char *name)
{
    // The file's 80-byte field: zero-padded, unterminated when full.
    size_t n = strnlen(name, IMG_NAME_SIZE);
    memcpy(image->name, name, n);
    memset(image->name + n, 0, IMG_NAME_SIZE - n);
}

// Changes only the record; for an image being written, the value reaches the file when iclose
// stores the header.
void isetcolormap(image_t *image, int colormap) { image->colormap = colormap; }

// The size is in bytes, not values, and an odd last byte stays as it is: 5 bytes mean two swapped
// pairs.
void cvtshorts(void *buffer, size_t nbytes)
{
    auto *b = static_cast<unsigned char *>(buffer);
    for (size_t i = 0; i + 1 < nbytes; i += 2)
        std::swap(b[i], b[i + 1]);
}

// Reverses each group of four, 1 2 3 4 becoming 4 3 2 1; up to three bytes left over at the end
// are untouched.
void cvtlongs(void *buffer, size_t nbytes)
{
    auto *b = static_cast<unsigned char *>(buffer);
    for (size_t i = 0; i + 3 < nbytes; i += 4) {
        std::swap(b[i], b[i + 3]);
        std::swap(b[i + 1], b[i + 2]);
    }
}

uint32_t reverse(uint32_t v) { return swap32(v); }

// Swaps the numeric header fields in the record and leaves the name alone, since it is plain
// bytes. A second call restores the first state.
void cvtimage(image_t *image)
{
    image->magic = swap16(image->magic);
    image->type = swap16(image->type);
    image->dim = swap16(image->dim);
    image->xsize = swap16(image->xsize);
    image->ysize = swap16(image->ysize);
    image->zsize = swap16(image->zsize);
    image->min = swap32(image->min);
    image->max = swap32(image->max);
    image->wastebytes = swap32(image->wastebytes);
    image->colormap = (int32_t)swap32((uint32_t)image->colormap);
}

// Codes a row as packets closed by a 0: a count with 0x80 set precedes that many literal values, a
// plain count precedes one value to repeat. The row 1 2 3 9 9 9 becomes 0x83 1 2 3, then 3 9, then
// 0. Returns the number of elements written, not bytes, or 0 on failure. Two-byte elements are in
// host order.
int img_rle_compact(const unsigned short *in, int inBytes, void *out,
                    int outBytes, int count, size_t outCapacity)
{
    if (inBytes != 2 || (outBytes != 1 && outBytes != 2)) {
        i_errhdlr("rle_compact: bad bpp: %d %d\n", inBytes, outBytes);
        return 0;
    }
    auto *out8 = static_cast<unsigned char *>(out);
    auto *out16 = static_cast<unsigned short *>(out);
    size_t o = 0;
    bool overflow = false;
    // Past the capacity nothing is stored, but coding goes on; the flag is tested once at the end,
    // which spares a check after each element.
    auto emit = [&](unsigned v) {
        if (o >= outCapacity) {
            overflow = true;
            return;
        }
        if (outBytes == 1)
            out8[o] = (unsigned char)v;
        else
            out16[o] = (unsigned short)v;
        o++;
    };

    const size_t end = count > 0 ? (size_t)count : 0;
    size_t i = 0;
    while (i < end) {
        // Literal part: up to the first three equal values, or to the last
        // two values of the row.
        const size_t start = i;
        i += 2;
        // Only three equal values end a literal stretch. A pair takes two elements either way, and
        // breaking off for it could cost another count afterwards.
        while (i < end && (in[i - 2] != in[i - 1] || in[i - 1] != in[i]))
            i++;
        // Goes back to the first of the three equal values. If the row ended instead, this is its
        // second to last value, or the start itself when fewer than two remain, and the repeat
        // part codes what is left.
        i -= 2;
        size_t s = start;
        for (size_t left = i - start; left > 0;) {
            const size_t todo = std::min<size_t>(left, kMaxRun);
            left -= todo;
            emit(0x80 | (unsigned)todo);
            for (size_t k = 0; k < todo; k++)
                emit(in[s++]);
        }
        // Repeat part: the value at i and every equal one after it.
        const unsigned short value = in[i];
        const size_t runStart = i++;
        while (i < end && in[i] == value)
            i++;
        for (size_t left = i - runStart; left > 0;) {
            const size_t todo = std::min<size_t>(left, kMaxRun);
            left -= todo;
            emit((unsigned)todo);
            emit(value);
        }
    }
    emit(0);
    if (overflow) {
        i_errhdlr("rle_compact: output buffer too small\n");
        return 0;
    }
    return (int)o;
}

// Reverses img_rle_compact for elements in host order. Returns the number of values written, which
// may be below outCount if the data stops early, or -1 for a packet that does not fit; out may
// then be partly filled.
long img_rle_expand(const void *in, int inBytes, unsigned short *out,
                    int outBytes, size_t inLength, size_t outCount)
{
    if ((inBytes != 1 && inBytes != 2) || outBytes != 2) {
        i_errhdlr("rle_expand: bad bpp: %d %d\n", inBytes, outBytes);
        return -1;
    }
    const auto *bytes = static_cast<const unsigned char *>(in);
    const size_t elements = inLength / (size_t)inBytes;
    auto element = [&](size_t k) -> unsigned {
        if (inBytes == 1)
            return bytes[k];
        unsigned short v;
        memcpy(&v, bytes + 2 * k, 2);
        return v;
    };
    size_t i = 0, o = 0;
    // Ends at a zero count or when the elements run out, so a missing terminator is accepted.
    while (i < elements) {
        const unsigned c = element(i++);
        const size_t count = c & 0x7f;
        if (count == 0)
            break;
        // o never exceeds outCount, so the subtraction cannot wrap. With 8 of 10 values filled, a
        // count of 3 is refused before anything of that packet is written.
        if (count > outCount - o)
            return -1;
        if (c & 0x80) {
            // The same test on the input side: a literal packet must have all its values within
            // the row's data.
            if (count > elements - i)
                return -1;
            for (size_t k = 0; k < count; k++)
                out[o++] = (unsigned short)element(i++);
        } else {
            if (i >= elements)
                return -1;
            const unsigned short v = (unsigned short)element(i++);
            for (size_t k = 0; k < count; k++)
                out[o++] = v;
        }
    }
    return (long)o;
}

} // extern "C"
