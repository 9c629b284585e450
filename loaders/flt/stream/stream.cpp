// The swap pass and the reading of a file whole.
#include "stream.h"

#include <ztFilePath.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include <errno.h>
#include <fcntl.h>
#include <float.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Converts the fields of one record in place; `ok` turns false when a
// field the record must hold lies outside it.
struct Conv {
    uint8_t *p;
    int len;
    bool ok;

    // Whether n fields of `size` bytes at off lie inside the record; a
    // count read from the file is compared by division, never multiplied.
    bool fits(long long off, long long n, int size)
    {
        if (off < 0 || n < 0 || off > len || n > (len - off) / size) {
            ok = false;
            return false;
        }
        return true;
    }
    void f16(int off, long long n)
    {
        if (fits(off, n, 2))
            kxSwapBytes(p + off, (int)(2 * n));
    }
    void f32(int off, long long n)
    {
        if (fits(off, n, 4))
            kxSwapShorts(p + off, (int)(4 * n));
    }
    void f64(int off, long long n)
    {
        if (fits(off, n, 8))
            kxSwapWords(p + off, (int)(8 * n));
    }
    // An optional block of n 32-bit fields at off, converted when `when`
    // holds; a record that holds it only in part is malformed.
    void opt32(bool when, int off, int n)
    {
        if (when)
            f32(off, n);
        else if (len > off && len < off + 4 * n)
            ok = false;
    }
    int32_t i32(int off) const
    {
        int32_t v;
        memcpy(&v, p + off, 4);
        return v;
    }
    // A texture coordinate at the largest finite float (or its negation)
    // becomes 0.
    void texCoord(int off, int which)
    {
        float v;
        memcpy(&v, p + off, 4);
        if (v == FLT_MAX || v == -FLT_MAX) {
            v = 0.0f;
            memcpy(p + off, &v, 4);
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                     "Bad vrtx texture coord [%d], setting to 0.0", which);
        }
    }
};

bool silentHeaderOnly(int op)
{
    return op == 0 || op == 10 || op == 11 || op == 19 || op == 20 || op == 31 || op == 33 ||
           (op >= 40 && op <= 48) || op == 63 || (op >= 76 && op <= 83) || op == 90 ||
           op == 94 || op == 97 || (op >= 103 && op <= 110) || op == 119 || op == 124;
}

// Converts the fields of one record by its opcode: false when the record
// is malformed.
bool convertRecord(uint8_t *p, int op, int len)
{
    Conv c{p, len, true};
    auto atLeast = [&](int n) { return len >= n ? true : (c.ok = false); };
    auto exactly = [&](int n) { return len == n ? true : (c.ok = false); };
    switch (op) {
    case 1:
        if (atLeast(132)) {
            c.f32(12, 2), c.f16(52, 5), c.f32(64, 15), c.f16(124, 2), c.f16(128, 2);
        }
        break;
    case 2:
        if (atLeast(26))
            c.f16(12, 2), c.f32(16, 1), c.f16(20, 3);
        break;
    case 3:
        if (atLeast(84))
            c.f32(12, 2), c.f16(20, 2), c.f32(24, 15);
        break;
    case 4:
        if (atLeast(28))
            c.f32(12, 1), c.f16(16, 6);
        break;
    case 5:
        if (atLeast(42)) {
            c.f32(12, 1), c.f16(16, 1), c.f16(20, 2), c.f16(26, 5), c.f32(36, 1), c.f16(40, 1);
            if (len == 80)
                c.f32(44, 1), c.f32(56, 2), c.f16(64, 2), c.f32(68, 2), c.f16(76, 2);
        }
        break;
    case 7:
        if (atLeast(16))
            c.f32(4, 3), c.opt32(len > 16, 16, 2);
        break;
    case 8:
        if (atLeast(20))
            c.f32(4, 3), c.f16(18, 1), c.opt32(len > 20, 20, 2);
        break;
    case 9:
        if (atLeast(32))
            c.f32(4, 3), c.f16(18, 1), c.f32(20, 3), c.opt32(len > 32, 32, 2);
        break;
    case 13:
        if (exactly(192))
            c.f32(12, 45);
        break;
    case 14:
        if (atLeast(376))
            c.f64(16, 45), c.opt32(len > 383, 376, 1);
        break;
    case 32:
        if (len == 532)
            c.f16(4, 264);
        else if (len == 2180)
            c.f32(132, 512);
        else if (len == 4228)
            c.f32(132, 1024);
        else
            c.ok = false;
        break;
    case 49:
        if (exactly(68))
            c.f32(4, 16);
        break;
    case 50:
        if (exactly(16))
            c.f32(4, 3);
        break;
    case 51:
        if (exactly(28))
            c.f32(4, 6);
        break;
    case 60:
        if (exactly(8))
            c.f16(4, 2);
        break;
    case 61:
    case 62:
    case 67:
        if (exactly(8))
            c.f32(4, 1);
        break;
    case 64:
        if (len == 96)
            c.f32(84, 3);
        else if (len == 216)
            c.f32(204, 3);
        else
            c.ok = false;
        break;
    case 66:
        if (exactly(11780))
            for (int e = 0; e < 64; e++)
                c.f32(4 + 184 * e, 15), c.f32(4 + 184 * e + 72, 28);
        break;
    case 68:
        if (atLeast(32))
            c.f16(4, 2), c.f64(8, 3), c.opt32(len > 32, 32, 2);
        break;
    case 69:
        if (atLeast(48))
            c.f16(4, 2), c.f64(8, 3), c.f32(32, 4), c.opt32(len > 52, 48, 1);
        break;
    case 70:
        if (atLeast(56)) {
            c.f16(4, 2), c.f64(8, 3), c.f32(32, 6), c.opt32(len > 56, 56, 1);
            if (c.ok)
                c.texCoord(44, 0), c.texCoord(48, 1);
        }
        break;
    case 71:
        if (atLeast(40)) {
            c.f16(4, 2), c.f64(8, 3), c.f32(32, 2);
            if (c.ok)
                c.texCoord(32, 0), c.texCoord(36, 1);
            c.opt32(len > 40, 40, 1), c.opt32(len >= 48, 44, 1);
        }
        break;
    case 72:
    case 89:
        c.f32(4, (len - 4) / 4);
        break;
    case 73:
        if (atLeast(72)) {
            c.f64(16, 2), c.f16(32, 2), c.f32(36, 1), c.f64(40, 4);
            // No transition range from a file reaches a level of detail.
            double range;
            memcpy(&range, p + 64, 8);
            if (range != 0.0) {
                range = 0.0;
                memcpy(p + 64, &range, 8);
            }
        }
        break;
    case 74:
        if (atLeast(56))
            c.f64(8, 6);
        break;
    case 91:
        if (atLeast(84))
            c.f32(16, 1), c.f64(24, 3), c.f32(48, 9);
        break;
    case 93:
        if (atLeast(8)) {
            c.f32(4, 1);
            const int32_t subtype = c.i32(4);
            if (subtype == 1) {
                c.f32(12, 3);
                if (c.ok) {
                    const long long n = c.i32(12);
                    if (n < 0)
                        c.ok = false;
                    else
                        c.f32(32, 3 * n);
                }
            } else if (subtype == 2) {
                c.f32(8, 1);
            }
        }
        break;
    case 95:
        if (atLeast(316))
            c.f32(12, 5), c.f64(32, 1), c.f32(40, 18), c.f64(112, 8), c.f32(296, 5);
        break;
    case 96:
        if (atLeast(28)) {
            c.f32(12, 4);
            const long long m = c.i32(20), w = c.i32(24);
            if (m < 0 || w < 0)
                c.ok = false;
            else
                c.f32(28, w * m);
        }
        break;
    case 98:
        if (exactly(280))
            c.f64(24, 32);
        break;
    case 101:
        if (atLeast(64))
            c.f32(16, 3), c.f64(32, 3), c.f32(56, 2);
        break;
    case 102:
        if (exactly(240))
            c.f32(4, 1), c.f32(40, 13), c.f32(132, 7);
        break;
    case 111:
        if (exactly(156))
            c.f16(12, 2), c.f32(16, 35);
        break;
    case 112:
        if (atLeast(168))
            c.f32(8, 1), c.f32(32, 2), c.f64(40, 16);
        break;
    case 113:
        if (exactly(84))
            c.f32(4, 1), c.f32(24, 15);
        break;
    default:
        if (!silentHeaderOnly(op))
            ztNotify(ZT_NFY_DEBUG, ZT_NFY_PRINTONLY,
                     "Internal error, not byte swapping vk bead %d (%s)", op, GetOpcodeName(op));
        break;
    }
    if (c.ok && op == 5 && len >= 76) {
        // A face whose packed-colour flag is set and whose packed colour
        // is all ones has none. The flags word stays in file order unless
        // the record is 80 bytes long.
        uint32_t flags = len == 80 ? fltRecord::at(p, 0).get<uint32_t>(44, 0)
                                   : fltRecord::at(p, 0).getBE<uint32_t>(44, 0);
        uint32_t packed;
        memcpy(&packed, p + 72, 4);
        if (packed == 0xffffffffu && (flags & 0x10000000u)) {
            packed = 0;
            memcpy(p + 72, &packed, 4);
        }
    }
    return c.ok;
}

int fail(fltStreamFault *fault, long long offset, int opcode, int length, const char *reason,
         int result)
{
    if (fault != NULL)
        *fault = fltStreamFault{offset, opcode, length, reason};
    return result;
}

} // namespace

int fltConvertImage(uint8_t *data, size_t size, fltStreamFault *fault)
{
    if (fault != NULL)
        *fault = fltStreamFault{0, 0, 0, NULL};
    size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return fail(fault, (long long)at, -1, -1, "cut short before its length", 0);
        uint8_t *p = data + at;
        kxSwapBytes(p, 4);
        uint16_t op, len;
        memcpy(&op, p, 2);
        memcpy(&len, p + 2, 2);
        if (len == 0)
            return fail(fault, (long long)at, op, len, "length 0", 0);
        if (len < 4 || len > size - at)
            return fail(fault, (long long)at, op, len,
                        len < 4 ? "length below 4" : "runs past the end of the file", 0);
        if (op > FLT_MAX_OPCODE) {
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "Invalid bead %d", (int)(int16_t)op);
            return fail(fault, (long long)at, op, len, "invalid opcode", -1);
        }
        if (!convertRecord(p, op, len))
            return fail(fault, (long long)at, op, len, "fields outside the record", 0);
        at += len;
    }
    return 1;
}

int openFile(const char *name, uint8_t **data, long long *size)
{
    *data = NULL;
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        st.st_size >= FLT_MAX_IMAGE_SIZE) {
        close(fd);
        return 0;
    }
    const size_t n = (size_t)st.st_size;
    uint8_t *block = static_cast<uint8_t *>(ztMalloc((unsigned int)(n > 0 ? n : 1), NULL));
    if (block == NULL) {
        close(fd);
        return 0;
    }
    size_t got = 0;
    while (got < n) {
        const ssize_t r = read(fd, block + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += (size_t)r;
    }
    close(fd);
    if (got != n) {
        ztFree(block);
        return 0;
    }
    *data = block;
    *size = (long long)n;
    return 1;
}

int openAndConvertFile(const char *name, uint8_t **data, long long *size, fltStreamFault *fault)
{
    *data = NULL;
    *size = -1;
    uint8_t *image = NULL;
    long long n = 0;
    if (fault != NULL)
        *fault = fltStreamFault{0, 0, 0, NULL};
    if (!openFile(name, &image, &n))
        return 0;
    const int r = fltConvertImage(image, (size_t)n, fault);
    if (r != 1) {
        ztFree(image);
        return r;
    }
    *data = image;
    *size = n;
    return 1;
}

uint8_t *loadFltFile(const char *name, long long *size)
{
    if (size != NULL)
        *size = -1;
    if (name == NULL)
        return NULL;
    char path[PATH_MAX];
    if (ztFindFile(name, path, R_OK) != 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "  cannot find file %s", name);
        return NULL;
    }
    ztNotify(ZT_NFY_INFO, ZT_NFY_RESOURCE, "  loading file %s", path);
    struct stat st;
    if (stat(path, &st) == 0 && st.st_size >= FLT_MAX_IMAGE_SIZE) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "  file %s too large: %lld bytes", path,
                 (long long)st.st_size);
        return NULL;
    }
    uint8_t *image = NULL;
    long long n = -1;
    fltStreamFault fault;
    const int r = openAndConvertFile(path, &image, &n, &fault);
    if (r != 1) {
        if (fault.reason != NULL)
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE,
                     "  bad record %d (%s) of length %d at byte %lld in %s: %s", fault.opcode,
                     GetOpcodeName(fault.opcode), fault.length, fault.offset, path, fault.reason);
        else
            ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "  cannot read file %s", path);
        return NULL;
    }
    if (n < 4 || fltRecord::at(image, 0).opcode != 1) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_ASSERT, "  invalid Flight header in %s", path);
        ztFree(image);
        return NULL;
    }
    if (size != NULL)
        *size = n;
    return image;
}
