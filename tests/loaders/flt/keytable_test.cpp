// Key tables read from sound palettes and built entry by entry, and the
// refusals of damaged key-table records.
#include "flt_files.h"
#include "vkfile.h"

#include "../toolkit.h"
#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using flttest::Bytes;
using flttest::Rec;
using zttest::NotifyCapture;

namespace {

struct Entry {
    uint32_t key;
    int32_t key2;
    int32_t offset;
};

// A sound palette as the swap pass leaves it (host order): a header of
// `n` entries (the count field may lie) and data records of the given
// sizes (the length fields may lie).
struct Palette {
    int maxField = 0;
    int total = 0;
    std::vector<Entry> entries;
    int countField = -1; // -1: the number of entries
    std::vector<std::string> data; // one data record each
    std::vector<int> lengthFields; // per data record, -1: its size

    Bytes bytes() const
    {
        Bytes out(32 + 12 * entries.size(), 0);
        auto put = [](Bytes &b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); };
        auto put16 = [](Bytes &b, size_t at, uint16_t v) { memcpy(&b[at], &v, 2); };
        put16(out, 0, 93);
        put16(out, 2, (uint16_t)out.size());
        put(out, 4, 1);
        put(out, 8, (uint32_t)maxField);
        put(out, 12, (uint32_t)(countField >= 0 ? countField : (int)entries.size()));
        put(out, 16, (uint32_t)total);
        for (size_t i = 0; i < entries.size(); i++) {
            put(out, 32 + 12 * i, entries[i].key);
            put(out, 36 + 12 * i, (uint32_t)entries[i].key2);
            put(out, 40 + 12 * i, (uint32_t)entries[i].offset);
        }
        for (size_t i = 0; i < data.size(); i++) {
            Bytes r(12 + data[i].size(), 0);
            put16(r, 0, 93);
            put16(r, 2, (uint16_t)r.size());
            put(r, 4, 2);
            const int lf = i < lengthFields.size() ? lengthFields[i] : -1;
            put(r, 8, (uint32_t)(lf >= 0 ? lf : (int)data[i].size()));
            memcpy(&r[12], data[i].data(), data[i].size());
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }
};

// Two names of 8 bytes each (padded), three entries.
Palette good()
{
    Palette p;
    p.maxField = 3;
    p.total = 16;
    p.entries = {{20, 0, 8}, {5, 0, 0}, {20, -1, 0}};
    p.data = {std::string("a.wav\0\0\0", 8), std::string("bb.aif\0\0", 8)};
    return p;
}

} // namespace

// A sound palette becomes a table searched by bisection, whatever the
// order of its entries; equal first keys are told apart by the second.
TEST(FltKeyTable, ReadAndFind)
{
    Bytes b = good().bytes();
    b.push_back(0); // bytes after the palette: another record's start
    fltKeyTable *t = fltKeyTableRead(b.data(), b.data() + b.size());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->numEntries, 3);
    EXPECT_EQ(t->dataUsed, 16);
    EXPECT_STREQ((const char *)fltKeyTableFind(t, 5, 0), "a.wav");
    EXPECT_STREQ((const char *)fltKeyTableFind(t, 20, 0), "bb.aif");
    EXPECT_STREQ((const char *)fltKeyTableFind(t, 20, -1), "a.wav");
    EXPECT_EQ(fltKeyTableFind(t, 20, 1), nullptr);
    EXPECT_EQ(fltKeyTableFind(t, 6, 0), nullptr);
    EXPECT_EQ(fltKeyTableFind(NULL, 5, 0), nullptr);
    EXPECT_EQ(fltGetKeyTableData(t), (void *)t->data);

    // Many equal first keys: every pair found.
    fltKeyTable *m = KeyTableInit(300, 300 * 4);
    ASSERT_NE(m, nullptr);
    for (int i = 299; i >= 0; i--) {
        const char s[4] = {(char)('a' + i % 26), (char)('a' + i / 26), 0, 0};
        ASSERT_NE(KeyTableAdd(m, i < 150 ? 7u : 0x80000000u, (i % 150) - 75, s, 0), nullptr);
    }
    std::sort(m->entries, m->entries + m->numEntries,
              [](const fltKeyEntry &a, const fltKeyEntry &b) { return KeyCompare(&a, &b) < 0; });
    for (int i = 0; i < 300; i++) {
        const char *s = (const char *)fltKeyTableFind(m, i < 150 ? 7u : 0x80000000u, (i % 150) - 75);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(s[0], 'a' + i % 26);
        EXPECT_EQ(s[1], 'a' + i / 26);
    }
    fltKeyTableClose(m);
    fltKeyTableClose(t);
    fltKeyTableClose(NULL);
}

// The size limit keeps the format's 28-byte header: 5,458 entries fit
// (65,524 bytes), 5,459 do not; a full table and data that do not fit
// refuse; closing calls the root's release routine.
TEST(FltKeyTable, InitAddAndRoot)
{
    fltKeyTable *t = KeyTableInit(5458, 8);
    ASSERT_NE(t, nullptr);
    fltKeyTableClose(t);
    EXPECT_EQ(KeyTableInit(5459, 8), nullptr);
    EXPECT_EQ(KeyTableInit(-1, 8), nullptr);

    t = KeyTableInit(2, 12);
    void *a = KeyTableAdd(t, 1, 0, "abc", 0);
    ASSERT_EQ(a, (void *)t->data);
    EXPECT_EQ(t->dataUsed, 4);
    void *b = KeyTableAdd(t, 2, 0, "12345678", 8);
    EXPECT_EQ(b, (void *)(t->data + 4));
    EXPECT_EQ(KeyTableAdd(t, 3, 0, "x", 0), nullptr); // full
    fltKeyTable *u = KeyTableInit(4, 6);
    EXPECT_NE(KeyTableAdd(u, 1, 0, "abcd", 0), nullptr);
    EXPECT_EQ(KeyTableAdd(u, 2, 0, "x", 0), nullptr); // data area used up
    fltKeyTableClose(u);

    static int released;
    static void *what;
    int root = 0;
    fltKeyTableRoot(t, &root, [](void *r) {
        released++;
        what = r;
    });
    EXPECT_EQ(fltGetKeyTableRoot(t), &root);
    fltKeyTableClose(t);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(what, &root);
}

// Damaged key-table records: each refused with its warning and NULL.
TEST(FltKeyTable, DamagedRecords)
{
    struct Case {
        const char *name;
        std::function<void(Palette &)> damage;
        const char *why;
    };
    const std::vector<Case> cases = {
        {"count beyond the record", [](Palette &p) { p.countField = 4; },
         "more entries than the record holds"},
        {"huge count", [](Palette &p) { p.countField = 0x7fffffff; },
         "more entries than the record holds"},
        {"data short of the total", [](Palette &p) { p.data.pop_back(); },
         "less data than the declared total"},
        {"data record claims more than it holds",
         [](Palette &p) { p.lengthFields = {9}; }, "a data record claims more than it holds"},
        {"data beyond the declared total",
         [](Palette &p) {
             p.total = 8;
             p.entries = {{5, 0, 0}};
         },
         "more data than the declared total"},
        {"total beyond the file", [](Palette &p) { p.total = 1 << 30; },
         "more data than the file holds"},
        {"offset past the data", [](Palette &p) { p.entries[0].offset = 16; },
         "an entry's data lies outside the data"},
        {"negative offset", [](Palette &p) { p.entries[0].offset = -4; },
         "an entry's data lies outside the data"},
        {"string without its end",
         [](Palette &p) { p.data.back() = std::string("bb.aiffx", 8); },
         "an entry's string has no end inside the data"},
        {"too many entries", [](Palette &p) { p.maxField = 5459; }, "too many entries"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Palette p = good();
        c.damage(p);
        Bytes b = p.bytes();
        NotifyCapture cap(ZT_NFY_DEBUG);
        EXPECT_EQ(fltKeyTableRead(b.data(), b.data() + b.size()), nullptr);
        EXPECT_EQ(cap.lines(ZT_NFY_WARN),
                  std::vector<std::string>{std::string("2/2   bad key table record: ") + c.why});
    }
}

// A sound palette installed into a file answers sound file names; one
// whose data fall short gives the file no sound table.
TEST(FltKeyTable, SoundPalette)
{
    loadertest::configure();
    for (bool shortData : {false, true}) {
        Palette p = good();
        if (shortData)
            p.data.pop_back();
        Bytes b = p.bytes();
        VkFile *f = vkNewFile("s.flt", NULL);
        f->cursor = b.data();
        f->end = b.data() + b.size();
        NotifyCapture cap(ZT_NFY_DEBUG);
        vkConvSoundTable(f);
        EXPECT_EQ(f->soundTable == NULL, shortData);
        const char *name = fltGetSoundFile(f, 20);
        if (shortData) {
            EXPECT_EQ(name, nullptr);
            EXPECT_TRUE(cap.has("  sound indexing missing palette member"));
            EXPECT_TRUE(cap.has("    sound index 20"));
        } else {
            EXPECT_STREQ(name, "bb.aif");
        }
        cap.clear();
        EXPECT_EQ(fltGetSoundFile(f, -1), nullptr);
        EXPECT_TRUE(cap.messages().empty());
        vkFreeFiles();
    }
}
