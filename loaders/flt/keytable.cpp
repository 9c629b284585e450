// Key tables: (key, key) pairs sorted for bisection, each pointing into a
// packed data area; read from a key-table record and the data records
// that follow it, or built entry by entry.
#include "vkfile.h"

#include <ztArena.h>
#include <ztMemory.h>
#include <ztNotify.h>

#include <algorithm>
#include <string.h>

namespace {

// A key-table record: subtype, maximum entries, entries, total data.
const int kHeaderBytes = 32;
// An entry in the record: key, second key and data offset, four bytes each.
const int kEntryBytes = 12;
// The payload of a data record starts here, behind its subtype at byte 4 and its byte count at
// byte 8.
const int kDataOffset = 12;

void refuse(const char *why)
{
    ztNotify(ZT_NFY_WARN, ZT_NFY_RESOURCE, "  bad key table record: %s", why);
}

// Copes with a half-built table, since KeyTableInit zeroes the struct before it fills in the two
// blocks. It doesn't run the release callback; fltKeyTableClose does that first.
void freeTable(fltKeyTable *t)
{
    if (t->data != NULL)
        ztFree(t->data);
    if (t->entries != NULL)
        ztFree(t->entries);
    ztFree(t);
}

} // namespace

// Compares instead of subtracting, so extreme keys can't overflow. The first key is unsigned and
// the second signed: a key2 of -1 sorts before 0.
int KeyCompare(const fltKeyEntry *a, const fltKeyEntry *b)
{
    if (a->key != b->key)
        return a->key < b->key ? -1 : 1;
    if (a->key2 != b->key2)
        return a->key2 < b->key2 ? -1 : 1;
    return 0;
}

fltKeyTable *KeyTableInit(int maxEntries, int dataSize)
{
    // The sum is done in long long because 12 * maxEntries can exceed 32 bits. Only header and
    // entries count towards the limit, not dataSize.
    if (maxEntries < 0 || dataSize < 0 ||
        FLT_KEYTABLE_HEADER_BYTES + (long long)kEntryBytes * maxEntries > FLT_KEYTABLE_MAX_BYTES)
        return NULL;
    void *arena = ztGetSharedArena();
    fltKeyTable *t = static_cast<fltKeyTable *>(ztCalloc(1, sizeof(fltKeyTable), arena));
    if (t == NULL)
        return NULL;
    t->maxEntries = maxEntries;
    t->dataSize = dataSize;
    // At least one element is requested, so that a NULL here means failure even for an empty
    // table.
    t->entries = static_cast<fltKeyEntry *>(
        ztCalloc((unsigned)std::max(maxEntries, 1), sizeof(fltKeyEntry), arena));
    t->data = static_cast<uint8_t *>(ztMalloc((unsigned)std::max(dataSize, 1), arena));
    if (t->entries == NULL || t->data == NULL) {
        freeTable(t);
        return NULL;
    }
    return t;
}

// Appends without sorting, so fltKeyTableFind works only if the caller adds in KeyCompare order or
// sorts the entries afterwards. A length of 0 means a C string, copied with its terminator.
// Returns the copy inside the table, or NULL when entries or data space run out.
void *KeyTableAdd(fltKeyTable *t, uint32_t key, int32_t key2, const void *data, int length)
{
    if (t == NULL || data == NULL || t->numEntries >= t->maxEntries)
        return NULL;
    long long n = length == 0 ? (long long)strlen(static_cast<const char *>(data)) + 1 : length;
    if (n < 0 || t->dataUsed + n > t->dataSize)
        return NULL;
    t->entries[t->numEntries++] = fltKeyEntry{key, key2, t->dataUsed};
    uint8_t *at = t->data + t->dataUsed;
    memcpy(at, data, (size_t)n);
    // Rounds the next offset up to a multiple of 4: 5 bytes at offset 0 move it to 8. With a
    // dataSize of 6 it stops at 6, so dataUsed never passes the end.
    t->dataUsed = (int32_t)std::min<long long>(t->dataUsed + ((n + 3) & ~3LL), t->dataSize);
    return at;
}

extern "C" fltKeyTable *fltKeyTableRead(const uint8_t *record, const uint8_t *end)
{
    if (record == NULL || end == NULL || end - record < kHeaderBytes)
        return NULL;
    const fltRecord r = fltRecord::at(record, 0);
    if (r.length > end - record || r.get<int32_t>(4, 0) != 1) {
        refuse("not a key table header");
        return NULL;
    }
    const int32_t maxField = r.get<int32_t>(8, -1);
    const int32_t n = r.get<int32_t>(12, -1);
    const int32_t total = r.get<int32_t>(16, -1);
    // Dividing avoids overflow from a huge count. A 56-byte record has room for (56 - 32) / 12 = 2
    // entries.
    if (n < 0 || n > (r.length - kHeaderBytes) / kEntryBytes) {
        refuse("more entries than the record holds");
        return NULL;
    }
    // The data records that follow cannot carry more than the file holds.
    const uint8_t *next = record + r.length;
    if (total < 0 || total > end - next) {
        refuse("more data than the file holds");
        return NULL;
    }
    fltKeyTable *t = KeyTableInit(std::max(n, maxField), total);
    if (t == NULL) {
        refuse("too many entries");
        return NULL;
    }
    t->numEntries = n;
    for (int i = 0; i < n; i++) {
        const int at = kHeaderBytes + kEntryBytes * i;
        t->entries[i] = fltKeyEntry{r.get<uint32_t>(at, 0), r.get<int32_t>(at + 4, 0),
                                    r.get<int32_t>(at + 8, 0)};
    }
    // Bisection in fltKeyTableFind depends on this order. Offsets travel with their entries, so
    // the data stays where it is.
    std::sort(t->entries, t->entries + n, [](const fltKeyEntry &a, const fltKeyEntry &b) {
        return KeyCompare(&a, &b) < 0;
    });
    const char *why = NULL;
    while (why == NULL && end - next >= 8) {
        const fltRecord d = fltRecord::at(next, 0);
        // Any other record ends the run without an error; the total checked after the loop tells
        // whether data is lacking.
        if (d.opcode != r.opcode || d.get<int32_t>(4, 0) != 2)
            break;
        if (d.length < 4 || d.length > end - next) {
            why = "a data record runs past the file";
            break;
        }
        const int32_t bytes = d.get<int32_t>(8, -1);
        if (bytes < 0 || bytes > d.length - kDataOffset)
            why = "a data record claims more than it holds";
        else if (bytes > t->dataSize - t->dataUsed)
            why = "more data than the declared total";
        else {
            // Pieces are joined without padding because entry offsets count through the joined
            // data: after pieces of 100 and 50 bytes, offset 120 is byte 20 of the second.
            memcpy(t->data + t->dataUsed, next + kDataOffset, (size_t)bytes);
            t->dataUsed += bytes;
        }
        next += d.length;
    }
    if (why == NULL && t->dataUsed != t->dataSize)
        why = "less data than the declared total";
    // Checked only once all data is in, so a string may span two data records. Afterwards each
    // entry found can be read as a C string.
    for (int i = 0; why == NULL && i < n; i++) {
        const int32_t off = t->entries[i].offset;
        if (off < 0 || off >= t->dataSize)
            why = "an entry's data lies outside the data";
        else if (memchr(t->data + off, 0, (size_t)(t->dataSize - off)) == NULL)
            why = "an entry's string has no end inside the data";
    }
    if (why != NULL) {
        refuse(why);
        fltKeyTableClose(t);
        return NULL;
    }
    return t;
}

// Finds the first entry not below the wanted pair, then tests it for equality. An empty table
// gives NULL, and the result points into the table, so it lasts only until the table is closed.
extern "C" void *fltKeyTableFind(const fltKeyTable *t, uint32_t key, int32_t key2)
{
    if (t == NULL)
        return NULL;
    const fltKeyEntry want{key, key2, 0};
    int lo = 0, hi = t->numEntries;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (KeyCompare(&t->entries[mid], &want) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == t->numEntries || KeyCompare(&t->entries[lo], &want) != 0)
        return NULL;
    return t->data + t->entries[lo].offset;
}

extern "C" void fltKeyTableClose(fltKeyTable *t)
{
    if (t == NULL)
        return;
    // Runs before the table's memory is freed, and is called even when the root is NULL.
    if (t->release != NULL)
        t->release(t->root);
    freeTable(t);
}

// Replaces the previous root and callback without releasing the old root.
extern "C" void fltKeyTableRoot(fltKeyTable *t, void *root, fltKeyTableReleaseFuncType release)
{
    if (t == NULL)
        return;
    t->root = root;
    t->release = release;
}

extern "C" void *fltGetKeyTableRoot(const fltKeyTable *t) { return t != NULL ? t->root : NULL; }

extern "C" void *fltGetKeyTableData(const fltKeyTable *t) { return t != NULL ? t->data : NULL; }
