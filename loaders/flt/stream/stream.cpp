// The swap pass, and the reading of a file whole (with the pass following
// the read piece by piece; a large file is read on a thread of its own).
#include "stream.h"
#include "units.h"

#include <ztFilePath.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

long long fltPassWork = 0;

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
    // n fields of T at off.
    template <class T> void fields(long long off, long long n)
    {
        if (fits(off, n, (int)sizeof(T)))
            reverseUnits<T>(p + off, (int)n);
    }
    // The same with the count fixed, which lets the compiler unroll.
    template <int N> void f16(int off) { fields<uint16_t>(off, N); }
    template <int N> void f32(int off) { fields<uint32_t>(off, N); }
    template <int N> void f64(int off) { fields<uint64_t>(off, N); }
    // An optional block of N 32-bit fields at off, converted when `when`
    // holds; a record that holds it only in part is malformed.
    template <int N> void opt32(bool when, int off)
    {
        if (when)
            f32<N>(off);
        else if (len > off && len < off + 4 * N)
            ok = false;
    }
    int32_t i32(int off) const
    {
        int32_t v;
        memcpy(&v, p + off, 4);
        return v;
    }
    uint16_t u16(int off) const
    {
        uint16_t v;
        memcpy(&v, p + off, 2);
        return v;
    }
    // A texture coordinate at the largest finite float (or its negation)
    // becomes 0.
    void texCoord(int off, int which)
    {
        uint32_t bits;
        memcpy(&bits, p + off, 4);
        if ((bits & 0x7fffffffu) == 0x7f7fffffu) {
            const float zero = 0.0f;
            memcpy(p + off, &zero, 4);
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
            c.f32<2>(12), c.f16<5>(52), c.f32<15>(64), c.f16<2>(124), c.f16<2>(128);
        }
        break;
    case 2:
        if (atLeast(26))
            c.f16<2>(12), c.f32<1>(16), c.f16<3>(20);
        break;
    case 3:
        if (atLeast(84))
            c.f32<2>(12), c.f16<2>(20), c.f32<15>(24);
        break;
    case 4:
        if (atLeast(28))
            c.f32<1>(12), c.f16<6>(16);
        break;
    case 5:
        if (atLeast(42)) {
            c.f32<1>(12), c.f16<1>(16), c.f16<2>(20), c.f16<5>(26), c.f32<1>(36), c.f16<1>(40);
            if (len == 80)
                c.f32<1>(44), c.f32<2>(56), c.f16<2>(64), c.f32<2>(68), c.f16<2>(76);
        }
        break;
    case 7:
        if (atLeast(16))
            c.f32<3>(4), c.opt32<2>(len > 16, 16);
        break;
    case 8:
        if (atLeast(20))
            c.f32<3>(4), c.f16<1>(18), c.opt32<2>(len > 20, 20);
        break;
    case 9:
        if (atLeast(32))
            c.f32<3>(4), c.f16<1>(18), c.f32<3>(20), c.opt32<2>(len > 32, 32);
        break;
    case 13:
        if (exactly(192))
            c.f32<45>(12);
        break;
    case 14:
        if (atLeast(376))
            c.f64<45>(16), c.opt32<1>(len > 383, 376);
        break;
    case 32:
        if (len == 532)
            c.f16<264>(4);
        else if (len == 2180)
            c.f32<512>(132);
        else if (len == 4228)
            c.f32<1024>(132);
        else
            c.ok = false;
        break;
    case 49:
        if (exactly(68))
            c.f32<16>(4);
        break;
    case 50:
        if (exactly(16))
            c.f32<3>(4);
        break;
    case 51:
        if (exactly(28))
            c.f32<6>(4);
        break;
    case 60:
        if (exactly(8))
            c.f16<2>(4);
        break;
    case 61:
    case 62:
    case 67:
        if (exactly(8))
            c.f32<1>(4);
        break;
    case 64:
        if (len == 96)
            c.f32<3>(84);
        else if (len == 216)
            c.f32<3>(204);
        else
            c.ok = false;
        break;
    case 66:
        if (exactly(11780))
            for (int e = 0; e < 64; e++)
                c.f32<15>(4 + 184 * e), c.f32<28>(4 + 184 * e + 72);
        break;
    case 68:
        if (atLeast(32))
            c.f16<2>(4), c.f64<3>(8), c.opt32<2>(len > 32, 32);
        break;
    case 69:
        if (atLeast(48))
            c.f16<2>(4), c.f64<3>(8), c.f32<4>(32), c.opt32<1>(len > 52, 48);
        break;
    case 70:
        if (atLeast(56)) {
            c.f16<2>(4), c.f64<3>(8), c.f32<6>(32), c.opt32<1>(len > 56, 56);
            if (c.ok)
                c.texCoord(44, 0), c.texCoord(48, 1);
        }
        break;
    case 71:
        if (atLeast(40)) {
            c.f16<2>(4), c.f64<3>(8), c.f32<2>(32);
            if (c.ok)
                c.texCoord(32, 0), c.texCoord(36, 1);
            c.opt32<1>(len > 40, 40), c.opt32<1>(len >= 48, 44);
        }
        break;
    case 72:
    case 89:
        c.fields<uint32_t>(4, (len - 4) / 4);
        break;
    case 84:
        // A face's fields, four bytes further on after the identifier.
        if (atLeast(84)) {
            c.f32<1>(16), c.f16<1>(20), c.f16<2>(24), c.f16<5>(30), c.f32<1>(40), c.f16<1>(44);
            c.f32<1>(48), c.f32<2>(60), c.f16<2>(68), c.f32<2>(72), c.f16<2>(80);
        }
        break;
    case 85:
        // The vertex count and attribute mask, then each vertex's fields.
        if (atLeast(12)) {
            c.f32<2>(4);
            const long long n = (uint32_t)c.i32(4);
            const uint32_t mask = (uint32_t)c.i32(8);
            const int size = fltPoolVertexSize(mask);
            if (size > 0 && c.fits(12, n, size))
                for (long long i = 0; i < n; i++) {
                    long long off = 12 + i * size;
                    if (mask & FLT_POOL_POSITION)
                        c.f64<3>((int)off), off += 24;
                    if (mask & FLT_POOL_COLORS)
                        c.f32<1>((int)off), off += 4;
                    if (mask & FLT_POOL_NORMAL)
                        c.f32<3>((int)off), off += 12;
                    c.fields<uint32_t>(off, 2 * fltPoolLayers(mask));
                }
        }
        break;
    case 86:
        // Type, index size and count, then the indices.
        if (atLeast(12)) {
            c.f16<2>(4), c.f32<1>(8);
            const long long n = (uint32_t)c.i32(8);
            switch (c.u16(6)) {
            case 1: c.fits(12, n, 1); break;
            case 2: c.fields<uint16_t>(12, n); break;
            case 4: c.fields<uint32_t>(12, n); break;
            default: c.ok = false; break;
            }
        }
        break;
    case 73:
        if (atLeast(72)) {
            c.f64<2>(16), c.f16<2>(32), c.f32<1>(36), c.f64<4>(40);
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
            c.f64<6>(8);
        break;
    case 91:
        if (atLeast(84))
            c.f32<1>(16), c.f64<3>(24), c.f32<9>(48);
        break;
    case 93:
        if (atLeast(8)) {
            c.f32<1>(4);
            const int32_t subtype = c.i32(4);
            if (subtype == 1) {
                // Maximum entries, entries, total data length, reserved.
                c.f32<4>(8);
                if (c.ok) {
                    const long long n = c.i32(12);
                    if (n < 0)
                        c.ok = false;
                    else
                        c.fields<uint32_t>(32, 3 * n);
                }
            } else if (subtype == 2) {
                c.f32<1>(8);
            }
        }
        break;
    case 95:
        if (atLeast(316))
            c.f32<5>(12), c.f64<1>(32), c.f32<18>(40), c.f64<8>(112), c.f32<5>(296);
        break;
    case 96:
        if (atLeast(28)) {
            c.f32<4>(12);
            const long long m = c.i32(20), w = c.i32(24);
            if (m < 0 || w < 0)
                c.ok = false;
            else
                c.fields<uint32_t>(28, w * m);
        }
        break;
    case 98:
        if (exactly(280))
            c.f64<32>(24);
        break;
    case 101:
        if (atLeast(64))
            c.f32<3>(16), c.f64<3>(32), c.f32<2>(56);
        break;
    case 102:
        if (exactly(240))
            c.f32<1>(4), c.f32<13>(40), c.f32<7>(132);
        break;
    case 111:
        if (exactly(156))
            c.f16<2>(12), c.f32<35>(16);
        break;
    case 112:
        if (atLeast(168))
            c.f32<1>(8), c.f32<2>(32), c.f64<16>(40);
        break;
    case 113:
        if (exactly(84))
            c.f32<1>(4), c.f32<15>(24);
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
    } else if (c.ok && op == 84) {
        // The same of a mesh, whose fields are all converted.
        uint32_t flags, packed;
        memcpy(&flags, p + 48, 4);
        memcpy(&packed, p + 76, 4);
        if (packed == 0xffffffffu && (flags & 0x10000000u)) {
            packed = 0;
            memcpy(p + 76, &packed, 4);
        }
    }
    return c.ok;
}

// A record followed by continuation records, from at to after: their
// headers converted, the record's bytes and theirs (after the headers)
// gathered, converted as one record and put back.
bool convertContinued(uint8_t *data, size_t at, size_t after, int op, int len)
{
    std::vector<uint8_t> whole(data + at, data + at + len);
    for (size_t q = at + len; q < after; fltPassWork++) {
        uint32_t h;
        memcpy(&h, data + q, 4);
        h = __builtin_bswap32(h);
        const size_t clen = (uint16_t)h;
        const uint32_t host = h >> 16 | h << 16;
        memcpy(data + q, &host, 4);
        if (clen > 4)
            whole.insert(whole.end(), data + q + 4, data + q + clen);
        q += clen;
    }
    if (whole.size() > (size_t)INT_MAX || !convertRecord(whole.data(), op, (int)whole.size()))
        return false;
    memcpy(data + at + 4, whole.data() + 4, (size_t)len - 4);
    // Each continuation's bytes back after its header, its length now in
    // host order in the header's second half.
    size_t from = (size_t)len;
    for (size_t q = at + len; q < after; fltPassWork++) {
        uint16_t clen;
        memcpy(&clen, data + q + 2, 2);
        memcpy(data + q + 4, whole.data() + from, (size_t)clen - 4);
        from += (size_t)clen - 4;
        q += clen;
    }
    return true;
}

int fail(fltStreamFault *fault, long long offset, int opcode, int length, const char *reason,
         int result)
{
    if (fault != NULL)
        *fault = fltStreamFault{offset, opcode, length, reason};
    return result;
}

// Where the swap pass stands in an image that arrives piece by piece: the
// first record not yet converted and, when that record waits for more of
// its continuation records, the end of those that have arrived.
struct PassAt {
    size_t next = 0;
    size_t chain = 0;
};

// The swap pass over the records from `pass.next` on that lie wholly in
// the first `avail` bytes of the image; `end` says the image ends there.
// Answers 1 with `pass` at the first record not yet converted, or the
// pass's failure.
int convertRecords(uint8_t *data, size_t avail, bool end, PassAt &pass, fltStreamFault *fault)
{
    size_t at = pass.next; // a local, which the stores into the image cannot change
    while (at < avail) {
        fltPassWork++;
        if (avail - at < 4) {
            if (!end)
                break;
            return fail(fault, (long long)at, -1, -1, "cut short before its length", 0);
        }
        uint8_t *p = data + at;
        uint32_t head; // opcode and length, read big-endian
        memcpy(&head, p, 4);
        head = __builtin_bswap32(head);
        const uint16_t op = (uint16_t)(head >> 16), len = (uint16_t)head;
        const bool inside = len <= avail - at;
        if (!inside && !end && len >= 4)
            break; // the rest of the record is still to come
        const uint32_t host = head >> 16 | head << 16; // each half in host order
        memcpy(p, &host, 4);
        if (len < 4 || !inside)
            return fail(fault, (long long)at, op, len,
                        len == 0  ? "length 0"
                        : len < 4 ? "length below 4"
                                  : "runs past the end of the file",
                        0);
        if (op > FLT_MAX_OPCODE) {
            ztNotify(ZT_NFY_NOTICE, ZT_NFY_MORE, "Invalid bead %d", (int)(int16_t)op);
            return fail(fault, (long long)at, op, len, "invalid opcode", -1);
        }
        size_t after = at + len;
        if (fltContinues(op)) {
            // With its continuation records (their headers still as in
            // the file) the record is converted as one; all of them must
            // have arrived. A record that waited goes on from where its
            // chain stopped.
            if (at == pass.next && pass.chain > after)
                after = pass.chain;
            bool wait = false;
            for (;; fltPassWork++) {
                if (avail - after < 4) {
                    wait = !end;
                    break;
                }
                uint32_t h;
                memcpy(&h, data + after, 4);
                h = __builtin_bswap32(h);
                const size_t clen = (uint16_t)h;
                if ((h >> 16) != 23 || clen < 4)
                    break;
                if (clen > avail - after) {
                    wait = !end;
                    break;
                }
                after += clen;
            }
            if (wait) {
                // Its header as in the file: the record is taken again.
                const uint32_t fileOrder = __builtin_bswap32(head);
                memcpy(p, &fileOrder, 4);
                pass.next = at;
                pass.chain = after;
                return 1;
            }
        }
        if (after == at + len) {
            if (!convertRecord(p, op, len))
                return fail(fault, (long long)at, op, len, "fields outside the record", 0);
        } else if (!convertContinued(data, at, after, op, len)) {
            return fail(fault, (long long)at, op, len, "fields outside the record", 0);
        }
        at = after;
    }
    pass.next = at;
    pass.chain = 0;
    return 1;
}

// The file's descriptor and a block of its size when it is a regular file
// below the image limit: false (nothing left open) otherwise.
bool openImage(const char *name, int *fd, uint8_t **block, size_t *size)
{
    *fd = open(name, O_RDONLY | O_CLOEXEC);
    if (*fd < 0)
        return false;
    struct stat st;
    if (fstat(*fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        st.st_size < FLT_MAX_IMAGE_SIZE) {
        *size = (size_t)st.st_size;
        *block = static_cast<uint8_t *>(ztMalloc((unsigned int)(*size > 0 ? *size : 1), NULL));
        if (*block != NULL)
            return true;
    }
    close(*fd);
    return false;
}

// Reads on into block until `got` reaches `want`, over short reads: false
// at an error or at the end of the file before that.
bool readUpTo(int fd, uint8_t *block, size_t &got, size_t want)
{
    while (got < want) {
        const ssize_t r = read(fd, block + got, want - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += (size_t)r;
    }
    return true;
}

// The piece a converting read takes at a time: small enough that the pass
// finds it still in the cache the read left it in.
const size_t kReadPiece = 256 * 1024;

// Files of more pieces than this are read on a thread of their own while
// the caller converts behind it; smaller ones are read in line, where
// starting a thread would cost more than it saves.
const size_t kPiecesReadInLine = 4;

// The end of the piece that starts at got, in a file of n bytes.
size_t pieceEnd(size_t got, size_t n) { return n - got > kReadPiece ? got + kReadPiece : n; }

// Reads a file into its block piece by piece on a thread of its own, and
// says how far it has come. The thread does nothing but read: the pass, and
// every message, stay with the caller.
class PieceReader {
  public:
    PieceReader(int fd, uint8_t *block, size_t n) : fd_(fd), block_(block), n_(n) {}

    // Starts the thread, with every signal blocked in it so that they all
    // still reach the caller's threads: false when it could not start.
    bool start()
    {
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        const int e = pthread_create(&thread_, NULL, &PieceReader::main, this);
        pthread_sigmask(SIG_SETMASK, &old, NULL);
        return e == 0;
    }
    // Waits until more than `seen` bytes have arrived or the read has
    // ended; answers the bytes read so far, `ended` whether the read is
    // over and `whole` whether every byte arrived.
    size_t waitPast(size_t seen, bool &ended, bool &whole)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait(lock, [&] { return got_ > seen || ended_; });
        ended = ended_;
        whole = whole_;
        return got_;
    }
    // Waits for the read to end: whether every byte arrived.
    bool finish()
    {
        pthread_join(thread_, NULL);
        return whole_;
    }

  private:
    static void *main(void *self)
    {
        static_cast<PieceReader *>(self)->run();
        return NULL;
    }
    void run()
    {
        size_t got = 0;
        bool whole = true;
        do {
            whole = readUpTo(fd_, block_, got, pieceEnd(got, n_));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                got_ = got;
                whole_ = whole;
                ended_ = !whole || got == n_;
            }
            arrived_.notify_one();
        } while (whole && got < n_);
    }

    const int fd_;
    uint8_t *const block_;
    const size_t n_;
    pthread_t thread_{};
    std::mutex mutex_;
    std::condition_variable arrived_;
    // Under mutex_: the bytes read, whether the read is over, and whether
    // every byte arrived.
    size_t got_ = 0;
    bool ended_ = false, whole_ = true;
};

// The pass behind a reader thread: *r is 1, 0 or -1 as the pass answers,
// *whole whether the file was read whole. False when the thread could not
// start (nothing read).
bool convertBehindReader(int fd, uint8_t *block, size_t n, int *r, bool *whole,
                         fltStreamFault *fault)
{
    PieceReader reader(fd, block, n);
    if (!reader.start())
        return false;
    size_t seen = 0;
    PassAt at;
    bool ended = false, all = true;
    *r = 1;
    // Once the pass stops, the read still runs to the end: a file that
    // cannot be read whole is refused as such.
    while (*r == 1 && !ended) {
        seen = reader.waitPast(seen, ended, all);
        if (all)
            *r = convertRecords(block, seen, seen == n, at, fault);
    }
    *whole = reader.finish();
    return true;
}

} // namespace

int fltConvertImage(uint8_t *data, size_t size, fltStreamFault *fault)
{
    if (fault != NULL)
        *fault = fltStreamFault{0, 0, 0, NULL};
    PassAt at;
    return convertRecords(data, size, true, at, fault);
}

int openFile(const char *name, uint8_t **data, long long *size)
{
    *data = NULL;
    int fd;
    uint8_t *block;
    size_t n, got = 0;
    if (!openImage(name, &fd, &block, &n))
        return 0;
    const bool whole = readUpTo(fd, block, got, n);
    close(fd);
    if (!whole) {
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
    if (fault != NULL)
        *fault = fltStreamFault{0, 0, 0, NULL};
    int fd;
    uint8_t *block;
    size_t n, got = 0;
    PassAt at;
    if (!openImage(name, &fd, &block, &n))
        return 0;
    // The pass follows the read piece by piece; a file that cannot be read
    // whole is refused as such, whatever the pass found in it.
    int r = 1;
    bool whole = true;
    const bool behind =
        n > kPiecesReadInLine * kReadPiece && convertBehindReader(fd, block, n, &r, &whole, fault);
    if (!behind)
        do {
            whole = readUpTo(fd, block, got, pieceEnd(got, n));
            if (whole && r == 1)
                r = convertRecords(block, got, got == n, at, fault);
        } while (whole && got < n);
    close(fd);
    if (!whole) {
        if (fault != NULL)
            *fault = fltStreamFault{0, 0, 0, NULL};
        r = 0;
    }
    if (r != 1) {
        ztFree(block);
        return r;
    }
    *data = block;
    *size = (long long)n;
    return 1;
}

uint8_t *loadFltFile(const char *name, long long *size)
{
    if (size != NULL)
        *size = -1;
    if (name == NULL)
        return NULL;
    // A file that is there but cannot be read is found, and its read
    // fails.
    char path[PATH_MAX];
    if (ztFindFile(name, path, R_OK) != 1 && ztFindFile(name, path, F_OK) != 1) {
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

fltRecord fltWholeRecord(const uint8_t *p, const uint8_t *end, std::vector<uint8_t> &store,
                         const uint8_t **next)
{
    const fltRecord r = fltRecord::at(p, 0);
    const uint8_t *q = p + r.length;
    if (!fltContinues(r.opcode) || q >= end || fltRecord::at(q, 0).opcode != 23) {
        *next = q;
        return r;
    }
    // The pass checked every length: the steps stay inside the image.
    store.assign(p, q);
    while (q < end) {
        const fltRecord c = fltRecord::at(q, 0);
        if (c.opcode != 23)
            break;
        store.insert(store.end(), q + 4, q + c.length);
        q += c.length;
    }
    *next = q;
    fltRecord whole;
    whole.p = store.data();
    whole.opcode = r.opcode;
    whole.length = store.size() < (size_t)INT_MAX ? (int)store.size() : INT_MAX;
    return whole;
}
