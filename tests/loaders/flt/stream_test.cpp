// The OpenFlight record stream: files written by OpenSceneGraph's writer
// (versions 15.7, 15.8, 16.1; faces, and meshes with vertex pools carried
// on by continuation records) against a record lister of the tests' own,
// the edge cases of the format's conversion, and damaged files, each
// refused with a message at a cost in proportion to its size.
#include "flt_files.h"
#include "flt_peer.h"
#include "stream/stream.h"

#include <ztMemory.h>
#include <ztNotify.h>

#include "support/cost.h"
#include "support/notifycapture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <float.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using flttest::Bytes;
using flttest::Rec;
using zttest::NotifyCapture;

using flttest::readFile;
using flttest::writeFile;

namespace {

struct Loaded {
    Bytes image; // empty when refused
    bool ok = false;
    std::vector<std::string> messages; // "<severity>/<class> <text>", Debug and above
};

// The capture is set up before the call so that the "loading file" message is caught too. The
// loader hands over a block which is copied into the image and given back with ztFree, so a test
// holds no loader memory. A refused file leaves the image empty and ok false, and its messages
// tell why.
Loaded load(const std::string &path)
{
    Loaded l;
    NotifyCapture cap(ZT_NFY_DEBUG);
    long long size = -1;
    uint8_t *image = loadFltFile(path.c_str(), &size);
    if (image != NULL) {
        l.ok = true;
        l.image.assign(image, image + size);
        ztFree(image);
    }
    l.messages = cap.lines(ZT_NFY_DEBUG);
    return l;
}

// The fields the format stores in big-endian order, by opcode, as the
// tests' own lister knows them: (offset, width, count) for a record of the
// given length.
std::vector<std::tuple<int, int, int>> fields(int op, int len, const uint8_t *raw)
{
    // The record is still as the file stores it, so counts and masks that decide which fields
    // exist have to be put together byte by byte. Each byte is widened to unsigned before its
    // shift, since shifting a set top bit into the sign of an int would be undefined.
    auto be32 = [&](int off) {
        return (int32_t)((uint32_t)raw[off] << 24 | (uint32_t)raw[off + 1] << 16 |
                         (uint32_t)raw[off + 2] << 8 | raw[off + 3]);
    };
    // Every record opens with its opcode and length, two 16-bit words at 0 and 2. The cases below
    // add what lies after them.
    std::vector<std::tuple<int, int, int>> f{{0, 2, 2}};
    auto add = [&](std::initializer_list<std::tuple<int, int, int>> l) { f.insert(f.end(), l); };
    switch (op) {
    case 1:
        // A triple gives offset, width and count: {52, 2, 5} stands for five 2-byte fields at 52,
        // 54, 56, 58 and 60. Bytes that no triple covers, such as names, must come through the
        // pass unchanged.
        add({{12, 4, 2}, {52, 2, 5}, {64, 4, 15}, {124, 2, 2}, {128, 2, 2}});
        break;
    case 32:
        // 1024 colours from 132 on end at 132 + 4 * 1024 = 4228, the length the first edge case
        // uses. The record must be at least that long, because expected() indexes by these triples
        // without a check of its own.
        add({{132, 4, 1024}});
        break;
    case 113:
        add({{4, 4, 1}, {24, 4, 15}});
        break;
    case 67:
        add({{4, 4, 1}});
        break;
    case 69:
        add({{4, 2, 2}, {8, 8, 3}, {32, 4, 4}});
        // A record of exactly 52 bytes has room for the word at 48, yet it stays as stored; only a
        // longer one has it converted. EdgeCases holds both sides, with lengths 52 and 56.
        if (len > 52)
            add({{48, 4, 1}});
        break;
    case 70:
        add({{4, 2, 2}, {8, 8, 3}, {32, 4, 6}});
        if (len > 56)
            add({{56, 4, 1}});
        break;
    case 5:
        add({{12, 4, 1}, {16, 2, 1}, {20, 2, 2}, {26, 2, 5}, {36, 4, 1}, {40, 2, 1}});
        // Just the 80-byte form has its fields from 44 on converted. Faces of 76 and 84 bytes keep
        // that stretch in file order, which is why the fix-up in expected() tests the raw bytes
        // and not a converted word.
        if (len == 80)
            add({{44, 4, 1}, {56, 4, 2}, {64, 2, 2}, {68, 4, 2}, {76, 2, 2}});
        break;
    case 49:
        add({{4, 4, 16}});
        break;
    case 72:
        // The length passed in is that of the joined record, so offsets held by continuation
        // records are counted too. The division drops a trailing part of a word: 12 bytes give two
        // offsets, and so do 14.
        add({{4, 4, (len - 4) / 4}});
        break;
    case 68:
        add({{4, 2, 2}, {8, 8, 3}});
        if (len > 32)
            add({{32, 4, 2}});
        break;
    case 71:
        add({{4, 2, 2}, {8, 8, 3}, {32, 4, 2}});
        // The two trailing words come in one at a time: 40 bytes have neither, 44 have the one at
        // 40, and 48 have both.
        if (len > 40)
            add({{40, 4, 1}});
        if (len >= 48)
            add({{44, 4, 1}});
        break;
    case 64:
        // The three words sit at the end of either form: 84 + 12 = 96, and 204 + 12 = 216.
        add({{len == 96 ? 84 : 204, 4, 3}});
        break;
    case 84: // a face's fields, four bytes on after the identifier
        add({{16, 4, 1}, {20, 2, 1}, {24, 2, 2}, {30, 2, 5}, {40, 4, 1}, {44, 2, 1}, {48, 4, 1},
             {60, 4, 2}, {68, 2, 2}, {72, 4, 2}, {80, 2, 2}});
        break;
    case 85: { // count and mask, then per vertex: position, colour, normal, pairs
        add({{4, 4, 2}});
        const uint32_t mask = (uint32_t)be32(8);
        // Each of the eight bits in 0x0ff00000 adds one pair of floats to every vertex, so the
        // number of set bits gives the number of pairs.
        const int pairs = __builtin_popcount(mask & 0x0ff00000u);
        // A vertex is packed with no gaps: an attribute whose bit is clear takes no room, so the
        // tests must run in storage order for the running offset to stay right. With mask
        // 0x80000000 a vertex is 24 bytes and two of them end at 12 + 48 = 60.
        for (int i = 0, at = 12; i < be32(4); i++) {
            if (mask & 0x80000000u)
                add({{at, 8, 3}}), at += 24;
            // Either of the two bits means one 4-byte colour; with both set there is still only
            // one.
            if (mask & 0x60000000u)
                add({{at, 4, 1}}), at += 4;
            if (mask & 0x10000000u)
                add({{at, 4, 3}}), at += 12;
            add({{at, 4, 2 * pairs}}), at += 8 * pairs;
        }
        break;
    }
    case 86: { // type and index size, count, indices
        // The index size is a big-endian 16-bit word at 6, so byte 7 is its low half. One-byte
        // indices have no order to reverse and are left out below.
        const int size = raw[7];
        add({{4, 2, 2}, {8, 4, 1}});
        if (size > 1)
            add({{12, size, be32(8)}});
        break;
    }
    // Nothing after the opcode and length is reversed here. The opcodes are still listed, because
    // the default case counts an opcode it does not know as a failure.
    case 23:
    case 52:
    case 53:
        break;
    case 73:
        add({{16, 8, 2}, {32, 2, 2}, {36, 4, 1}, {40, 8, 4}});
        break;
    case 96:
        // The number of mask words is the product of the two counts, read from the raw record: 2
        // by 3 gives 6 words from 28 on, ending at 28 + 24 = 52.
        add({{12, 4, 4}, {28, 4, be32(20) * be32(24)}});
        break;
    case 10:
    case 11:
        break;
    default:
        // An opcode that the writer starts to use must be added here on purpose. Without the
        // failure it would show up merely as a byte mismatch, or not at all if it had no fields to
        // reverse.
        ADD_FAILURE() << "the lister does not know opcode " << op;
    }
    return f;
}

// What the pass must make of a raw file: every listed field reversed, and
// the two fix-ups (no LOD transition range; no all-ones packed colour on a
// face flagged packed).
Bytes expected(const Bytes &raw, std::vector<std::pair<int, int>> &records)
{
    // The result starts as a copy, so bytes outside the listed fields are expected unchanged.
    // Sources are read from the raw bytes and never from the result, so no byte can be reversed
    // twice.
    Bytes out = raw;
    size_t at = 0;
    auto opAt = [&](size_t a) { return raw[a] << 8 | raw[a + 1]; };
    auto lenAt = [&](size_t a) { return raw[a + 2] << 8 | raw[a + 3]; };
    while (at + 4 <= raw.size()) {
        const int op = opAt(at), len = lenAt(at);
        // A length below 4 would keep the walk from advancing properly, and one past the end would
        // read outside the file. The walk stops there and leaves the rest as stored.
        if (len < 4 || at + len > raw.size())
            break;
        records.push_back({op, len});
        // A record that continuation records (23) carry on: its bytes and
        // theirs after their headers, read as one, each byte where the
        // file holds it.
        Bytes whole(raw.begin() + at, raw.begin() + at + len);
        // Gives the file offset of each byte of the joined record. For a 12-byte record at 1000
        // with a continuation behind it, byte 11 is at 1011 but byte 12 is at 1016, past the
        // 4-byte header at 1012.
        std::vector<size_t> where;
        for (int i = 0; i < len; i++)
            where.push_back(at + i);
        size_t next = at + len;
        // These opcodes alone take continuation records into themselves. After any other record a
        // 23 is listed as a record of its own, with just its header reversed.
        if (op == 72 || op == 85 || op == 86 || op == 89)
            while (next + 4 <= raw.size() && opAt(next) == 23) {
                const int clen = lenAt(next);
                records.push_back({23, clen});
                // The headers of continuation records are left out of the joined bytes, so
                // fields() never covers them and their two 16-bit words are reversed here.
                for (int i = 0; i < 2; i++)
                    for (int b = 0; b < 2; b++)
                        out[next + 2 * i + b] = raw[next + 2 * i + 1 - b];
                for (int i = 4; i < clen; i++)
                    whole.push_back(raw[next + i]), where.push_back(next + i);
                next += clen;
            }
        // The value is reversed in the joined bytes and put back through the offset table, so a
        // field split between two records comes out right. An 8-byte field at 44 of a 46-byte
        // record takes the joined byte 51 as its first byte, and its third byte lands just past
        // the continuation's header.
        for (auto [off, width, count] : fields(op, (int)whole.size(), whole.data()))
            for (int k = 0; k < count; k++)
                for (int i = 0; i < width; i++)
                    out[where[off + k * width + i]] = whole[off + k * width + width - 1 - i];
        // Eight zero bytes are 0.0 in either byte order, so it does not matter that this comes
        // after the reversal.
        if (op == 73)
            memset(&out[at + 64], 0, 8);
        // The flags word is big-endian in the raw bytes, so 0x10 in its first byte is 0x10000000
        // in the whole word. The length test keeps the colour at 72 to 75 inside the record: 76 is
        // the shortest that holds it.
        if (op == 5 && len >= 76 && raw[at + 44] & 0x10 &&
            memcmp(&raw[at + 72], "\xff\xff\xff\xff", 4) == 0)
            memset(&out[at + 72], 0, 4);
        if (op == 84 && raw[at + 48] & 0x10 && memcmp(&raw[at + 76], "\xff\xff\xff\xff", 4) == 0)
            memset(&out[at + 76], 0, 4);
        // Moves past the continuation records as well, which have been listed and converted along
        // with the record they carry on.
        at = next;
    }
    return out;
}

} // namespace

// A separate program writes each file and prints the vertices it put in. The loaded image is then
// held against two independent witnesses: the lister's conversion of the raw bytes, and those
// printed coordinates.
TEST(FltStream, FilesWrittenByOpenSceneGraph)
{
    zttest::TempDir dir;
    for (const char *kind : {"scene", "meshes"})
    for (const char *version : {"15.7", "15.8", "16.1"}) {
        SCOPED_TRACE(kind);
        const bool meshes = strcmp(kind, "meshes") == 0;
        const std::string path = dir.path(std::string(kind) + version + ".flt");
        // The settings apply to the writer alone. Leak checking is off because a leak found at
        // exit would give a failing status, and the optimizer is off so that the scene is written
        // as it was built.
        const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 OSG_OPTIMIZER=OFF "
                                            "OSG_NOTIFY_LEVEL=FATAL ") +
                                ZT_MAKE_FLT_OSG + " " + path + " " + version + " " + kind;
        FILE *p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::vector<std::array<double, 3>> written;
        std::array<double, 3> v;
        // All output is read before the pipe is closed, so the writer cannot fail on a closed pipe
        // and its exit status counts. Anything that is not three numbers ends the loop, and the
        // count below catches a list cut short.
        while (fscanf(p, "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3)
            written.push_back(v);
        ASSERT_EQ(pclose(p), 0) << version;
        // The writer prints no vertices for the mesh files, so for them the coordinate check at
        // the end has nothing to compare and the byte comparison carries the test.
        ASSERT_EQ(written.size(), meshes ? 0u : 15u) << version;

        const Bytes raw = readFile(path);
        std::vector<std::pair<int, int>> listed;
        const Bytes expect = expected(raw, listed);
        const Loaded l = load(path);
        ASSERT_TRUE(l.ok) << version;
        // The sizes must agree before the loop below, which indexes the image and the expected
        // bytes by the raw file's size.
        ASSERT_EQ(l.image.size(), raw.size()) << version;
        // The pass's records are the lister's, and so is every byte.
        std::vector<std::pair<int, int>> walked;
        std::set<std::array<double, 3>> vertices;
        // The walk trusts the lengths in the image. It ends because the pass refuses a record
        // shorter than its own 4-byte header.
        for (size_t at = 0; at < l.image.size();) {
            const fltRecord r = fltRecord::at(l.image.data(), at);
            walked.push_back({r.opcode, r.length});
            // These four opcodes all keep their position as three doubles from 8 on, so one read
            // serves them all. The set drops repeats, and the comparison with the printed values
            // is exact.
            if (r.opcode >= 68 && r.opcode <= 71)
                vertices.insert({r.get<double>(8, 0), r.get<double>(16, 0), r.get<double>(24, 0)});
            at += (size_t)r.length;
        }
        EXPECT_EQ(walked, listed) << version;
        for (size_t i = 0; i < raw.size(); i++)
            if (l.image[i] != expect[i]) {
                // Only the first differing byte is reported, as one wrong field or length tends to
                // put many later bytes out as well.
                ADD_FAILURE() << version << ": byte " << i << " is " << (int)l.image[i]
                              << ", the lister expects " << (int)expect[i];
                break;
            }
        for (const auto &w : written)
            EXPECT_EQ(vertices.count(w), 1u) << version << " " << w[0] << " " << w[1] << " " << w[2];
        // The header was found and reported, nothing else went wrong (the
        // meshes' file also holds records the pass leaves as they are).
        if (!meshes)
            EXPECT_EQ(l.messages, std::vector<std::string>{"4/2   loading file " + path})
                << version;
        else
            EXPECT_NE(std::find_if(walked.begin(), walked.end(),
                                   [](const std::pair<int, int> &r) { return r.first == 23; }),
                      walked.end())
                << "a vertex pool carried on";
    }
}

// Nearly every case is a 132-byte header and one record, so the checks look at 132. Values are
// built in file order: get() returning the value shows that the pass converted the field, and
// getBE() returning it shows that the bytes were left as stored.
TEST(FltStream, EdgeCases)
{
    zttest::TempDir dir;
    const float fmax = FLT_MAX;
    const struct {
        const char *what;
        std::vector<Rec> recs;
        bool loads;
        std::vector<std::string> messages; // besides "loading file"
        // Run only on a file that loaded; null where the messages and the outcome say enough.
        std::function<void(const Bytes &)> check;
    } cases[] = {
        {"colour palette of 4228: 1024 colours",
         {flttest::header(), Rec(32, 4228).u32(132, 0x01020304).u32(132 + 4 * 1023, 0xa0b0c0d0)},
         true,
         {},
         [](const Bytes &im) {
             // The first and the last of the 1024 colours are set, so a loop that starts late or
             // stops early is caught.
             const fltRecord r = fltRecord::at(im.data(), 132);
             EXPECT_EQ(r.get<uint32_t>(132, 0), 0x01020304u);
             EXPECT_EQ(r.get<uint32_t>(132 + 4 * 1023, 0), 0xa0b0c0d0u);
         }},
        {"colour palette of 4292", {flttest::header(), Rec(32, 4292)}, false, {}, nullptr},
        {"face of 84: the block from 44 stays",
         {flttest::header(), Rec(5, 84).u32(12, 7).u32(44, 0x11223344).u32(68, 5)},
         true,
         {},
         [](const Bytes &im) {
             const fltRecord r = fltRecord::at(im.data(), 132);
             EXPECT_EQ(r.get<uint32_t>(12, 0), 7u);
             EXPECT_EQ(r.getBE<uint32_t>(44, 0), 0x11223344u);
             EXPECT_EQ(r.getBE<uint32_t>(68, 0), 5u);
         }},
        {"vertex 69 of 52 leaves 48",
         {flttest::header(), Rec(69, 52).u32(48, 9)},
         true,
         {},
         [](const Bytes &im) { EXPECT_EQ(fltRecord::at(im.data(), 132).getBE<uint32_t>(48, 0), 9u); }},
        {"vertex 69 of 56 converts 48",
         {flttest::header(), Rec(69, 56).u32(48, 9)},
         true,
         {},
         [](const Bytes &im) { EXPECT_EQ(fltRecord::at(im.data(), 132).get<uint32_t>(48, 0), 9u); }},
        {"vertex 71 of 44 converts 40",
         {flttest::header(), Rec(71, 44).u32(40, 3)},
         true,
         {},
         [](const Bytes &im) { EXPECT_EQ(fltRecord::at(im.data(), 132).get<uint32_t>(40, 0), 3u); }},
        {"vertex 71 of 48 converts 40 and 44",
         {flttest::header(), Rec(71, 48).u32(40, 3).u32(44, 4)},
         true,
         {},
         [](const Bytes &im) {
             const fltRecord r = fltRecord::at(im.data(), 132);
             EXPECT_EQ(r.get<uint32_t>(40, 0), 3u);
             EXPECT_EQ(r.get<uint32_t>(44, 0), 4u);
         }},
        {"vertex 71 of 46 holds its word at 44 in part", {flttest::header(), Rec(71, 46)}, false,
         {}, nullptr},
        {"switch of 3 words by 2 masks",
         {flttest::header(), Rec(96, 52).u32(20, 2).u32(24, 3).u32(28, 1).u32(48, 6)},
         true,
         {},
         [](const Bytes &im) {
             // Two masks of three words need 28 + 4 * 6 = 52 bytes. The next case has the same
             // counts in 48 bytes, one word short, and must be refused.
             const fltRecord r = fltRecord::at(im.data(), 132);
             EXPECT_EQ(r.get<uint32_t>(28, 0), 1u);
             EXPECT_EQ(r.get<uint32_t>(48, 0), 6u);
         }},
        {"switch of 3 by 2 in 48 bytes",
         {flttest::header(), Rec(96, 48).u32(20, 2).u32(24, 3)}, false, {}, nullptr},
        {"sound palette of 5 entries, at most 6",
         {flttest::header(),
          Rec(93, 92).u32(4, 1).u32(8, 6).u32(12, 5).u32(16, 40).u32(32, 11).u32(88, 15)},
         true,
         {},
         [](const Bytes &im) {
             // The table is sized by the count at 12 and not by the maximum at 8: five entries of
             // 12 bytes from 32 end at 92, the record's length. Offset 88 is the last word of the
             // last entry, and six entries would not fit.
             const fltRecord r = fltRecord::at(im.data(), 132);
             EXPECT_EQ(r.get<uint32_t>(8, 0), 6u);
             EXPECT_EQ(r.get<uint32_t>(12, 0), 5u);
             EXPECT_EQ(r.get<uint32_t>(16, 0), 40u);
             EXPECT_EQ(r.get<uint32_t>(32, 0), 11u);
             EXPECT_EQ(r.get<uint32_t>(88, 0), 15u);
         }},
        {"sound data: only its length word",
         {flttest::header(), Rec(93, 16).u32(4, 2).u32(8, 4).u32(12, 8)},
         true,
         {},
         [](const Bytes &im) {
             // With 2 at offset 4 the record is not a table. The word at 8 is converted and what
             // follows is data, which has to stay in file order.
             const fltRecord r = fltRecord::at(im.data(), 132);
             EXPECT_EQ(r.get<uint32_t>(8, 0), 4u);
             EXPECT_EQ(r.getBE<uint32_t>(12, 0), 8u);
         }},
        {"opcode 0xFFFF",
         {flttest::header(), Rec(0xffff, 8)},
         false,
         {"3/-1 Invalid bead -1",
          "2/2   bad record 65535 (Bad opcode number for name) of length 8 at byte 132 in "
          "PATH: invalid opcode"},
         nullptr},
        {"vertex 70 with u at the largest float",
         {flttest::header(), Rec(70, 64).f32(44, fmax).f32(48, 0.5f)},
         true,
         {"5/5 Bad vrtx texture coord [0], setting to 0.0"},
         [](const Bytes &im) {
             const fltRecord r = fltRecord::at(im.data(), 132);
             // Where zero is expected the fallback argument is 1, so a field the accessor does not
             // find cannot pass for one that was cleared.
             EXPECT_EQ(r.get<float>(44, 1), 0.0f);
             EXPECT_EQ(r.get<float>(48, 0), 0.5f);
         }},
        {"vertex 71 with v at the lowest float",
         {flttest::header(), Rec(71, 40).f32(36, -fmax)},
         true,
         {"5/5 Bad vrtx texture coord [1], setting to 0.0"},
         [](const Bytes &im) { EXPECT_EQ(fltRecord::at(im.data(), 132).get<float>(36, 1), 0.0f); }},
        {"LOD transition range cleared",
         {flttest::header(), Rec(73, 72).f64(16, 100.0).f64(64, 25.0)},
         true,
         {},
         [](const Bytes &im) {
             const fltRecord r = fltRecord::at(im.data(), 132);
             EXPECT_EQ(r.get<double>(16, 0), 100.0);
             EXPECT_EQ(r.get<double>(64, 1), 0.0);
         }},
        {"face of 80, packed flag and all-ones colour",
         {flttest::header(), Rec(5, 80).u32(44, 0x10000000).u32(72, 0xffffffff)},
         true,
         {},
         [](const Bytes &im) { EXPECT_EQ(fltRecord::at(im.data(), 132).get<uint32_t>(72, 1), 0u); }},
        {"face of 80, no packed flag",
         {flttest::header(), Rec(5, 80).u32(44, 0x04000000).u32(72, 0xffffffff)},
         true,
         {},
         [](const Bytes &im) {
             EXPECT_EQ(fltRecord::at(im.data(), 132).get<uint32_t>(72, 0), 0xffffffffu);
         }},
        {"face of 76, packed flag read as stored",
         {flttest::header(), Rec(5, 76).u32(44, 0x10000000).u32(72, 0xffffffff)},
         true,
         {},
         [](const Bytes &im) { EXPECT_EQ(fltRecord::at(im.data(), 132).get<uint32_t>(72, 1), 0u); }},
        {"a record the pass does not convert",
         {flttest::header(), Rec(6, 12).u32(4, 0x01020304)},
         true,
         {"5/5 Internal error, not byte swapping vk bead 6 (vertex)"},
         [](const Bytes &im) {
             // Only the opcode and length are converted, so that the walk can go on. The body
             // stays in file order and the load still succeeds, with a message.
             EXPECT_EQ(fltRecord::at(im.data(), 132).getBE<uint32_t>(4, 0), 0x01020304u);
         }},
        {"a comment, converted silently",
         {flttest::header(), Rec(31, 9)},
         true,
         {},
         nullptr},
        {"a group first", {Rec(2, 28), flttest::header()}, false,
         {"2/4   invalid Flight header in PATH"}, nullptr},
        {"mesh: a face's fields four bytes on",
         {flttest::header(), Rec(84, 84).u16(32, 3).u32(48, 0x10000000).u32(76, 0xffffffff)},
         true,
         {},
         [](const Bytes &im) {
             const fltRecord r = fltRecord::at(im.data(), 132);
             EXPECT_EQ(r.get<int16_t>(32, 0), 3);
             EXPECT_EQ(r.get<uint32_t>(48, 0), 0x10000000u);
             EXPECT_EQ(r.get<uint32_t>(76, 1), 0u) << "all ones packed: none";
         }},
        // Two positions, the second's y split by a continuation record.
        {"vertex pool carried on",
         {flttest::header(),
          Rec(85, 46).u32(4, 2).u32(8, 0x80000000u).f64(12, 1).f64(20, 2).f64(28, 3).f64(36, 4)
              .put(44, 0x4014, 2),
          Rec(23, 18).put(4, 0, 6).f64(10, 6)},
         true,
         {},
         [](const Bytes &im) {
             // The first record ends two bytes into the double at 44: 0x4014 is the top of 5.0,
             // and the six zero bytes that open the continuation are the rest of it. Joined, the
             // length is 46 + 14 = 60, or 12 + 2 * 24, and the doubles read 1 to 6 in order.
             std::vector<uint8_t> store;
             const uint8_t *next;
             const fltRecord r = fltWholeRecord(im.data() + 132, im.data() + im.size(), store, &next);
             EXPECT_EQ(next, im.data() + im.size());
             ASSERT_EQ(r.length, 60);
             EXPECT_EQ(r.get<uint32_t>(4, 0), 2u);
             for (int i = 0; i < 6; i++)
                 EXPECT_EQ(r.get<double>(12 + 8 * i, 0), 1.0 + i) << i;
         }},
        {"vertex pool of more vertices than it holds",
         {flttest::header(), Rec(85, 60).u32(4, 3).u32(8, 0x80000000u)}, false, {}, nullptr},
        {"mesh primitive of 16-bit indices",
         {flttest::header(), Rec(86, 18).u16(4, 1).u16(6, 2).u32(8, 3).u16(12, 7).u16(16, 9)},
         true,
         {},
         [](const Bytes &im) {
             // Three 2-byte indices from 12 on end at 18, the record's length. The first and last
             // are checked.
             const fltRecord r = fltRecord::at(im.data(), 132);
             EXPECT_EQ(r.get<uint32_t>(8, 0), 3u);
             EXPECT_EQ(r.get<uint16_t>(12, 0), 7u);
             EXPECT_EQ(r.get<uint16_t>(16, 0), 9u);
         }},
        {"mesh primitive of 3-byte indices",
         {flttest::header(), Rec(86, 21).u16(4, 1).u16(6, 3).u32(8, 3)}, false, {}, nullptr},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string path = dir.path("edge" + std::to_string(n++) + ".flt");
        writeFile(path, flttest::join(c.recs));
        const Loaded l = load(path);
        EXPECT_EQ(l.ok, c.loads) << c.what;
        std::vector<std::string> want{"4/2   loading file " + path};
        for (std::string m : c.messages) {
            const size_t at = m.find("PATH");
            // The messages name the file, whose path is known only at run time, so the table holds
            // PATH in its place.
            if (at != std::string::npos)
                m.replace(at, 4, path);
            want.push_back(m);
        }
        // A refusal with no message listed may give any reason, as long as it is the usual
        // bad-record message and the only one after "loading file". All other cases must match
        // their messages exactly and in order.
        if (!c.loads && c.messages.empty()) {
            ASSERT_EQ(l.messages.size(), 2u) << c.what;
            EXPECT_EQ(l.messages[1].rfind("2/2   bad record ", 0), 0u) << c.what << l.messages[1];
        } else {
            EXPECT_EQ(l.messages, want) << c.what;
        }
        if (c.check && l.ok)
            c.check(l.image);
    }
    // 125 is the last name in the table and 0 the first. The numbers just outside on either side
    // must give the fallback text and not index the table.
    EXPECT_STREQ(GetOpcodeName(125), "attr_adapter");
    EXPECT_STREQ(GetOpcodeName(126), "Bad opcode number for name");
    EXPECT_STREQ(GetOpcodeName(0), "undefined");
    EXPECT_STREQ(GetOpcodeName(-1), "Bad opcode number for name");
}

// Each damaged file is refused with its message, at no more cost than a
// sound file a hundred times the size of the largest of them: no more
// memory asked for (in bytes), bytes read or list entries looked at
// (a count from the file driving a loop or an allocation would cost far
// more).
TEST(FltStream, DamagedFiles)
{
    zttest::TempDir dir;
    const size_t groups = 50000; // 1.4 MB
    std::vector<Rec> sound{flttest::header()};
    sound.insert(sound.end(), groups, Rec(2, 28));
    const std::string soundPath = dir.path("sound.flt");
    writeFile(soundPath, flttest::join(sound));
    // Loads once outside the measurement, which also proves that the yardstick file is one the
    // loader accepts.
    ASSERT_TRUE(load(soundPath).ok); // the first load's own set-up left out
    const zttest::Work yardstick = zttest::workOf([&] { load(soundPath); });
    // A record of each listed opcode one byte short of what it needs (or
    // of the wrong fixed length).
    const struct {
        int op, len;
    } shortRecs[] = {{1, 131},  {2, 25},   {3, 83},   {4, 27},   {5, 41},    {7, 15},
                     {7, 20},   {8, 19},   {9, 31},   {13, 191}, {13, 193},  {14, 375},
                     {14, 378}, {32, 533}, {49, 67},  {50, 17},  {51, 27},   {60, 9},
                     {61, 7},   {62, 12},  {64, 95},  {64, 217}, {66, 11779}, {67, 9},
                     {68, 31},  {68, 38},  {69, 47},  {69, 50},  {70, 55},   {70, 58},
                     {71, 39},  {73, 71},  {74, 55},  {91, 83},  {93, 7},    {93, 20},
                     {95, 315}, {96, 27},  {98, 279}, {101, 63}, {102, 239}, {111, 155},
                     {111, 157}, {112, 167}, {113, 83}};
    // The counts are chosen to look harmless in careless arithmetic. 0x10000 * 0x10000 is 0 in 32
    // bits; -1 * -1 is 1, and 28 + 4 just fits the 32-byte record; 0x66666666 squared times 4
    // passes the largest signed 64-bit number. For the sound table 0x15555556 * 12 is 8 in 32
    // bits, and -2 entries end at 32 - 24 = 8, both within 44 bytes.
    std::vector<std::pair<std::string, Bytes>> files = {
        {"empty", {}},
        {"three bytes", {0, 1, 0}},
        {"length 0", flttest::join({flttest::header(), Rec(2, 28).u16(2, 0)})},
        {"length 3", flttest::join({flttest::header(), Rec(2, 28).u16(2, 3)})},
        {"past the end", flttest::join({flttest::header(), Rec(2, 28).u16(2, 40)})},
        {"switch counts over 32 bits",
         flttest::join({flttest::header(), Rec(96, 32).u32(20, 0x10000).u32(24, 0x10000)})},
        {"switch counts whose byte count passes 64 bits",
         flttest::join({flttest::header(), Rec(96, 32).u32(20, 0x66666666).u32(24, 0x66666666)})},
        {"switch counts negative",
         flttest::join({flttest::header(), Rec(96, 32).u32(20, 0xffffffff).u32(24, 0xffffffff)})},
        {"sound table count over 32 bits",
         flttest::join({flttest::header(), Rec(93, 44).u32(4, 1).u32(12, 0x15555556)})},
        {"sound table count negative",
         flttest::join({flttest::header(), Rec(93, 44).u32(4, 1).u32(12, 0xfffffffe)})},
    };
    for (const auto &s : shortRecs) {
        Rec r(s.op, s.len);
        if (s.op == 93)
            r.u32(4, 1); // a palette header, which needs 24 bytes
        files.push_back({"opcode " + std::to_string(s.op) + " of " + std::to_string(s.len),
                         flttest::join({flttest::header(), r})});
    }
    int n = 0;
    for (const auto &f : files) {
        // Keeps the yardstick honest: 50000 * 28 / 100 allows 14000 bytes, and the largest file
        // here is 132 + 11779 = 11911. A bigger case needs more groups.
        ASSERT_LE(f.second.size() * 100, groups * 28);
        const std::string path = dir.path("bad" + std::to_string(n++) + ".flt");
        writeFile(path, f.second);
        const Loaded l = load(path);
        EXPECT_FALSE(l.ok) << f.first;
        // Loaded a second time for the measurement, so that the capture and the copying of
        // messages in the first load's checks stay apart from the cost of the refusal.
        const zttest::Work work = zttest::workOf([&] { load(path); });
        EXPECT_TRUE(work.within(yardstick))
            << f.first << ": " << work << "; the sound file " << yardstick;
        ASSERT_EQ(l.messages.size(), 2u) << f.first;
        EXPECT_TRUE(l.messages[1].rfind("2/2   bad record ", 0) == 0 ||
                    l.messages[1] == "2/4   invalid Flight header in " + path)
            << f.first << ": " << l.messages[1];
    }
    // Names that find nothing.
    for (const char *name : {"/no/such/file.flt", ""}) {
        // The file is looked up before anything is announced, so the refusal is the only message
        // and no "loading file" comes first.
        const Loaded l = load(name);
        EXPECT_FALSE(l.ok) << name;
        EXPECT_EQ(l.messages, std::vector<std::string>{"2/2   cannot find file " + std::string(name)});
    }
    long long size = 0;
    // The size starts at 0 to show that the loader sets it to -1 even when there is no name to
    // look up.
    EXPECT_EQ(loadFltFile(NULL, &size), nullptr);
    EXPECT_EQ(size, -1);
}

TEST(FltStream, SparseFileOver2GiB)
{
    zttest::TempDir dir;
    const std::string path = dir.path("huge.flt");
    writeFile(path, flttest::join({flttest::header()}));
    // Growing a file with truncate leaves a hole, so it takes up hardly any disk space. The
    // resulting size, 2147487744, is 4096 past 2^31.
    ASSERT_EQ(truncate(path.c_str(), (off_t)FLT_MAX_IMAGE_SIZE + 4096), 0);
    const long long before = zttest::bytesRead();
    const Loaded l = load(path);
    // The limit of 1 MiB is far below the file's size but leaves room for small reads made along
    // the way.
    EXPECT_LT(zttest::bytesRead() - before, 1 << 20) << "refused without reading it";
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.messages,
              (std::vector<std::string>{"4/2   loading file " + path,
                                        "2/2   file " + path + " too large: 2147487744 bytes"}));
    uint8_t *data = NULL;
    long long size = 0;
    // The function beneath the loader refuses on its own as well: it returns 0, hands out no block
    // and sets the size to -1.
    EXPECT_EQ(openAndConvertFile(path.c_str(), &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, -1);
}

// A file is converted piece by piece as it is read: whatever record (or
// record carried on by a continuation record) straddles a piece, the image
// is the pass's over the same bytes in memory, and a fault past the first
// piece is reported as that pass reports it.
TEST(FltStream, ConvertingReadMatchesThePassInMemory)
{
    zttest::TempDir dir;
    std::vector<Rec> recs{flttest::header()};
    std::vector<size_t> starts{0};
    size_t at = 132;
    // About 2 MB of records whose lengths vary with i, so that the ends of the pieces fall at many
    // different places within records. Each start is noted before the offset moves on, which keeps
    // the list in ascending order for the search below.
    for (int i = 0; at < 2000000; i++) {
        // Every fifth vertex list is carried on by a continuation record,
        // a word split between the two.
        std::vector<Rec> some{Rec(70, 64).fill(4),
                              Rec(72, 4 + 4 * (i % 37) + (i % 5 == 0 ? 2 : 0)).fill(4)};
        // At i = 5 the list is 26 bytes long, five whole words and two bytes of a sixth, and the
        // 11-byte continuation brings the other two bytes and five more.
        if (i % 5 == 0)
            some.push_back(Rec(23, 6 + i % 11).fill(4));
        some.push_back(Rec(2, 27 + i % 13).fill(4));
        for (const Rec &r : some) {
            starts.push_back(at);
            at += r.b.size();
            recs.push_back(r);
        }
    }
    const Bytes whole = flttest::join(recs);
    auto recordAfter = [&](size_t offset) {
        // Finds the first record that starts at or after the offset. The offset must not lie
        // beyond the last record's start, or there would be nothing to return.
        return *std::lower_bound(starts.begin(), starts.end(), offset);
    };
    const struct {
        const char *name;
        size_t at;    // a record to damage (0: none)
        uint8_t b[4]; // its new opcode and length
        size_t cut;   // bytes cut off the end
    } cases[] = {
        {"whole", 0, {}, 0},
        {"length 0 in a later piece", recordAfter(700000), {0, 70, 0, 0}, 0},
        {"invalid opcode in the second piece", recordAfter(300000), {0xff, 0xff, 0, 64}, 0},
        {"cut in the middle of the last record", 0, {}, 3},
    };
    for (const auto &c : cases) {
        Bytes bytes = whole;
        // Replaces only the record's 4-byte header. Zero can stand for "none" because the record
        // at 0 is the file header, which no case damages.
        if (c.at != 0)
            memcpy(bytes.data() + c.at, c.b, 4);
        // Taking off three bytes leaves the last record's stored length pointing past the end of
        // the file, a fault that shows only in the final piece.
        bytes.resize(bytes.size() - c.cut);
        const std::string path = dir.path("pieces.flt");
        writeFile(path, bytes);
        uint8_t *data = NULL;
        long long size = 0;
        fltStreamFault fault, inMemory;
        NotifyCapture quiet(ZT_NFY_FATAL);
        const int r = openAndConvertFile(path.c_str(), &data, &size, &fault);
        // Converts the bytes in place, so it must come after the file has been written from them.
        // From here on they serve as the image the reading pass has to match.
        const int expect = fltConvertImage(bytes.data(), bytes.size(), &inMemory);
        EXPECT_EQ(r, expect) << c.name;
        EXPECT_EQ(std::make_tuple(fault.offset, fault.opcode, fault.length),
                  std::make_tuple(inMemory.offset, inMemory.opcode, inMemory.length))
            << c.name;
        // On success both reasons may be null, which this comparison accepts as equal; a refusal
        // is required to give a reason further down.
        EXPECT_STREQ(fault.reason, inMemory.reason) << c.name;
        if (r == 1) {
            ASSERT_EQ(size, (long long)bytes.size()) << c.name;
            EXPECT_EQ(memcmp(data, bytes.data(), bytes.size()), 0) << c.name;
        } else {
            EXPECT_EQ(data, nullptr) << c.name;
            EXPECT_NE(fault.reason, nullptr) << c.name;
        }
        ztFree(data);
    }
}

// A record carried on by a long chain of continuation records that hold
// nothing (16 MB of 4-byte headers, read piece by piece): the pass scans the
// chain once, in work and memory that grow with the file. Against a chain
// an eighth as long: eight times the links make the pass look at at most
// ten times the records and headers (64 times when each piece scans the
// chain again from its start).
TEST(FltStream, ALongChainOfContinuationRecords)
{
    zttest::TempDir dir;
    auto chain = [&](size_t links) {
        // The list and the file header take 144 bytes, and the chain follows directly. The links
        // are written straight into the buffer because a record object for each of millions of
        // them would be costly.
        Bytes bytes = flttest::join({flttest::header(), Rec(72, 12).fill(4)});
        const size_t head = bytes.size();
        bytes.resize(head + 4 * links);
        for (size_t i = 0; i < links; i++) {
            uint8_t *q = bytes.data() + head + 4 * i;
            // Opcode 23 and length 4, high byte first: a link with a header and no contents, so
            // the joined record never grows however long the chain is.
            q[0] = 0, q[1] = 23, q[2] = 0, q[3] = 4;
        }
        return bytes;
    };
    auto convert = [&](const std::string &path, size_t bytes) {
        uint8_t *data = NULL;
        long long size = 0;
        fltStreamFault fault;
        EXPECT_EQ(openAndConvertFile(path.c_str(), &data, &size, &fault), 1);
        EXPECT_EQ(size, (long long)bytes);
        ztFree(data);
    };
    // 2^19 links are 2 MB and 2^22 are 16 MB. Both files are built before the measurements, so
    // their buffers do not count as memory used by the conversion.
    const Bytes shortChain = chain(512u << 10), bytes = chain(4u << 20);
    writeFile(dir.path("short.flt"), shortChain);
    writeFile(dir.path("long.flt"), bytes);
    // The counter runs on over the life of the process, so each run is measured as a difference.
    long long start = fltPassWork;
    convert(dir.path("short.flt"), shortChain.size());
    const long long shorter = fltPassWork - start;
    struct rusage before, after;
    // The peak resident size is taken after the short run, so what that run needed is already in
    // it and only growth due to the long chain is counted.
    getrusage(RUSAGE_SELF, &before);
    start = fltPassWork;
    convert(dir.path("long.flt"), bytes.size());
    const long long longer = fltPassWork - start;
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LE(longer, 10 * shorter) << "records and headers looked at: " << shorter
                                    << " for 2^19 links, " << longer << " for 2^22";
    // The image itself, and little more.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, (long)(bytes.size() >> 10) + 32 * 1024);
}

// The names do not tell the width, so the table pins it down: "bytes" reverses pairs, "shorts" and
// "floats" groups of four, "words" and "doubles" groups of eight. The second argument is a length
// in bytes; 16 is a whole number of groups for each.
TEST(FltStream, SwapRoutines)
{
    const uint8_t in[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const struct {
        void (*swap)(void *, int);
        const char *name;
        uint8_t out[16];
    } cases[] = {
        {kxSwapBytes, "bytes", {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15}},
        {kxSwapShorts, "shorts", {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}},
        {kxSwapFloats, "floats", {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}},
        {kxSwapWords, "words", {8, 7, 6, 5, 4, 3, 2, 1, 16, 15, 14, 13, 12, 11, 10, 9}},
        {kxSwapDoubles, "doubles", {8, 7, 6, 5, 4, 3, 2, 1, 16, 15, 14, 13, 12, 11, 10, 9}},
    };
    for (const auto &c : cases) {
        uint8_t b[17];
        memcpy(b + 1, in, 16); // at an odd address
        c.swap(b + 1, 16);
        EXPECT_EQ(memcmp(b + 1, c.out, 16), 0) << c.name;
    }
}

// Defined in stream_fuzz.cpp. The two signatures have to be changed together, or the link fails.
int fltFuzzOne(const uint8_t *data, size_t size);

// Every cut of a file the writer made, and the file with each byte in turn
// corrupted, through the fuzz target (which aborts on a record that leaves
// the image; the sanitizers catch any read outside it).
TEST(FltStream, CutAndCorruptedImages)
{
    zttest::TempDir dir;
    const std::string path = dir.path("scene.flt");
    const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 OSG_NOTIFY_LEVEL=FATAL ") +
                            ZT_MAKE_FLT_OSG + " " + path + " 15.8 scene > /dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    const Bytes raw = readFile(path);
    // A nearly empty file would let both loops below pass while testing next to nothing.
    ASSERT_GT(raw.size(), 1000u);
    // Runs from the empty image up to and including the whole file, so the uncut file is tried as
    // well.
    for (size_t n = 0; n <= raw.size(); n++)
        fltFuzzOne(raw.data(), n);
    Bytes bad = raw;
    for (size_t i = 0; i < raw.size(); i++) {
        // Flipping bits with a nonzero pattern is certain to change the byte, whatever it was. The
        // target works on a copy of its own, so restoring this one byte is enough to have a single
        // wrong byte each time.
        bad[i] ^= 0xa5;
        fltFuzzOne(bad.data(), bad.size());
        bad[i] = raw[i];
    }
}
