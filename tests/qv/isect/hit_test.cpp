// Hit records and the per-process pools: a new record, the query table
// and its gating flags, mQuery packing, copy and compare, user data kept
// without references, and the static pool operations with their hostile
// arguments.
#include <ztHit.h>
#include <ztList.h>
#include <qvInit.h>

#include "support/notifycapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// PoolsPerProcess and AddOnANewProcessResetsFirst need _qvHitList to be NULL when they start, so
// they count on no pools left standing by an earlier test.
class Hit : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }
};

// Fills every field of h with values of its own.
void fill(ztHit *h, unsigned int status)
{
    // segSet, path and user data are left as they were. A test that needs those, such as
    // CopyAndCompare, sets them itself.
    h->status = status;
    h->segIndex = 7;
    h->seg.pos.set(1, 2, 3);
    h->seg.dir.set(0, 0, 1);
    h->seg.length = 9;
    h->point.set(4, 5, 6);
    h->normal.set(0, 1, 0);
    // Vertex k becomes (k, k + 10, k + 20), so all nine floats differ. The last one,
    // triVerts[2][2], is 2 + 20 = 22, the value QueryTable reads at float 8.
    for (int k = 0; k < 3; k++)
        h->triVerts[k].set((float)k, (float)k + 10, (float)k + 20);
    h->triIndex = 3;
    h->primIndex = 4;
    // The addresses here and below are made up. They serve only to be compared, so nothing the
    // tests call on a filled record may follow them.
    h->gset = (ztGeoSet *)0x1000;
    h->string = (void *)0x2000;
    h->charIndex = 5;
    h->node = (void *)0x3000;
    h->nodeName = (char *)"node";
    h->matrix.makeIdent();
    // One entry off the identity lets a test tell the stored matrix from the identity that an
    // ungated query gives.
    h->matrix.mat[3][0] = 8;
    h->reserved = 6;
}

template <typename T> T read(const unsigned char *p)
{
    // The copy goes through memcpy because packed answers can lie at any byte offset, for instance
    // a pointer at a + 4 in MQueryPacksAnswers, where a plain cast and load would be undefined.
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

TEST_F(Hit, NewRecord)
{
    ztList *path = new ztList(4, 1);
    ztHit *h = new ztHit(path);
    EXPECT_STREQ(ztHit::getClassType()->getName(), "ztHit");
    EXPECT_EQ(ztGetHitClassType(), ztHit::getClassType());
    EXPECT_EQ(ztHit::getClassType()->getParent(), ztObject::getClassType());
    EXPECT_TRUE(h->isExactType(ztHit::getClassType()));
    EXPECT_EQ(h->path, path);
    EXPECT_EQ(h->status, 0u);
    EXPECT_EQ(h->segSet, nullptr);
    EXPECT_EQ(h->gset, nullptr);
    EXPECT_EQ(h->segIndex, 0);
    EXPECT_EQ(h->seg.length, 0.0f);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(h->matrix.mat[r][c], r == c ? 1.0f : 0.0f);
    ztHit *plain = new ztHit();
    EXPECT_EQ(plain->path, nullptr);
    plain->destroy();
    h->destroy();
    // The hit is already gone here. Reading the count shows that the list outlived it and that no
    // reference was taken or dropped, so the test destroys the list itself.
    EXPECT_EQ(path->getRef(), 0) << "the path is not the hit's";
    path->destroy();
}

// Every token: its size, and what it answers with and without its flag.
TEST_F(Hit, QueryTable)
{
    ztHit *h = new ztHit();
    const int P = (int)sizeof(void *);
    // The sizes are sums of 4-byte values: a segment is 3 + 3 + 1 floats, 28 bytes, the three
    // vertices are 9 floats, 36 bytes, and the matrix 16 floats, 64 bytes. Pointer answers follow
    // the platform's width.
    struct Case {
        unsigned int token;
        int bytes;
    } cases[] = {{ZTQHIT_STATUS, 4},   {ZTQHIT_SEGINDEX, 4},  {ZTQHIT_SEGMENT, 28},
                 {ZTQHIT_POINT, 12},   {ZTQHIT_NORMAL, 12},   {ZTQHIT_TRIVERTS, 36},
                 {ZTQHIT_TRIINDEX, 4}, {ZTQHIT_PRIMINDEX, 4}, {ZTQHIT_GEOSET, P},
                 {ZTQHIT_STRING, P},   {ZTQHIT_CHARINDEX, 4}, {ZTQHIT_RESERVED, 4},
                 {ZTQHIT_NODE, P},     {ZTQHIT_NODENAME, P},  {ZTQHIT_MATRIX, 64},
                 {ZTQHIT_PATH, P}};
    unsigned char buf[128];
    // Both rounds fill the same field values, so a difference between their answers can only come
    // from the status word.
    for (unsigned int status : {0u, 0x7Fu}) {
        fill(h, status);
        for (const Case &c : cases) {
            // The pattern is laid down afresh for each token. The byte just behind the answer must
            // still hold it, and with 64 bytes as the longest answer that byte lies well inside
            // buf.
            memset(buf, 0xAB, sizeof buf);
            SCOPED_TRACE("token " + std::to_string(c.token) + " status " + std::to_string(status));
            EXPECT_EQ(h->query(c.token, buf), c.bytes);
            EXPECT_EQ(buf[c.bytes], 0xAB) << "nothing written past the answer";
        }
        // Point, normal, vertices, both indices and the matrix depend on the flags. The other
        // fields read below come back as stored in both rounds.
        bool all = status != 0;
        h->query(ZTQHIT_STATUS, buf);
        EXPECT_EQ(read<unsigned int>(buf), status);
        h->query(ZTQHIT_SEGINDEX, buf);
        EXPECT_EQ(read<int>(buf), 7);
        h->query(ZTQHIT_SEGMENT, buf);
        // The segment is packed as position, direction, length, so float 2 is the z of the
        // position and float 6 is the length.
        EXPECT_EQ(read<float>(buf + 2 * 4), 3.0f);
        EXPECT_EQ(read<float>(buf + 6 * 4), 9.0f);
        h->query(ZTQHIT_POINT, buf);
        EXPECT_EQ(read<float>(buf), all ? 4.0f : 0.0f);
        h->query(ZTQHIT_NORMAL, buf);
        EXPECT_EQ(read<float>(buf + 4), all ? 1.0f : 0.0f);
        h->query(ZTQHIT_TRIVERTS, buf);
        EXPECT_EQ(read<float>(buf + 8 * 4), all ? 22.0f : 0.0f);
        h->query(ZTQHIT_TRIINDEX, buf);
        // Without its flag an index reads -1 rather than 0, because 0 is a valid triangle or
        // primitive number.
        EXPECT_EQ(read<int>(buf), all ? 3 : -1);
        h->query(ZTQHIT_PRIMINDEX, buf);
        EXPECT_EQ(read<int>(buf), all ? 4 : -1);
        h->query(ZTQHIT_GEOSET, buf);
        EXPECT_EQ(read<void *>(buf), (void *)0x1000);
        h->query(ZTQHIT_STRING, buf);
        EXPECT_EQ(read<void *>(buf), (void *)0x2000);
        h->query(ZTQHIT_CHARINDEX, buf);
        EXPECT_EQ(read<int>(buf), 5);
        h->query(ZTQHIT_RESERVED, buf);
        EXPECT_EQ(read<int>(buf), 6);
        h->query(ZTQHIT_NODE, buf);
        EXPECT_EQ(read<void *>(buf), (void *)0x3000);
        h->query(ZTQHIT_NODENAME, buf);
        EXPECT_EQ(read<char *>(buf), h->nodeName);
        h->query(ZTQHIT_MATRIX, buf);
        // Float 12 is mat[3][0], which fill set to 8. Float 15 is 1 in the stored matrix and in
        // the identity alike.
        EXPECT_EQ(read<float>(buf + 12 * 4), all ? 8.0f : 0.0f) << "identity without the flag";
        EXPECT_EQ(read<float>(buf + 15 * 4), 1.0f);
        h->query(ZTQHIT_PATH, buf);
        EXPECT_EQ(read<void *>(buf), nullptr);
    }
    zttest::NotifyCapture cap;
    // Zero ends a token list in mQuery, but handed to query it is an unknown token like the rest.
    // The notice prints tokens as signed numbers, so 0xFFFFFFFF shows up as -1.
    for (unsigned int bad : {0u, 13u, 19u, 24u, 0xFFFFFFFFu}) {
        cap.clear();
        EXPECT_EQ(h->query(bad, buf), 0);
        ASSERT_EQ(cap.messages().size(), 1u);
        EXPECT_EQ(cap.messages()[0].text,
                  "ztHit::query() - unknown query token " + std::to_string((int)bad) + "\n");
        EXPECT_EQ(cap.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(cap.messages()[0].errorClass, ZT_NFY_USAGE);
    }
    h->destroy();
}

TEST_F(Hit, MQueryPacksAnswers)
{
    ztHit *h = new ztHit();
    fill(h, ZTHITF_HIT | ZTHITF_POINT);
    unsigned char a[64], b[64];
    // Only 16 bytes of each buffer get written while the memcmp below covers all 64, so both must
    // start out equal.
    memset(a, 0, sizeof a);
    memset(b, 0, sizeof b);
    unsigned int t1[] = {ZTQHIT_STATUS, ZTQHIT_POINT, 0};
    // Token 15 is unknown. It adds 0 bytes and one notice, and the walk goes on, so the point
    // still lands at offset 4 and the total stays 4 + 12 = 16.
    unsigned int t2[] = {ZTQHIT_STATUS, 15, ZTQHIT_POINT, 0};
    EXPECT_EQ(h->mQuery(t1, a), 16);
    {
        zttest::NotifyCapture cap;
        EXPECT_EQ(h->mQuery(t2, b), 16);
        EXPECT_EQ(cap.messages().size(), 1u);
    }
    EXPECT_EQ(memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(read<float>(a + 4), 4.0f);
    // A pointer answer right after a 4-byte one is written unaligned.
    unsigned int t3[] = {ZTQHIT_STATUS, ZTQHIT_GEOSET, ZTQHIT_SEGINDEX, 0};
    // The total is 4 + pointer + 4 bytes, 16 with 8-byte pointers. No padding is put in, so a
    // reader must add up the sizes in token order.
    EXPECT_EQ(ztMQueryHit(h, t3, a), 8 + (int)sizeof(void *));
    EXPECT_EQ(read<void *>(a + 4), (void *)0x1000);
    EXPECT_EQ(read<int>(a + 4 + sizeof(void *)), 7);
    {
        zttest::NotifyCapture cap;
        // The C entry points answer -1 for a NULL hit, which keeps it apart from the 0 the methods
        // give for a refused token or destination.
        EXPECT_EQ(ztQueryHit(NULL, 1, a), -1);
        EXPECT_EQ(ztMQueryHit(NULL, t1, a), -1);
        EXPECT_TRUE(cap.has("ztQueryHit() NULL ztHit*."));
        EXPECT_TRUE(cap.has("ztMQueryHit() NULL ztHit*."));
    }
    h->destroy();
}

// A NULL destination is refused whatever the token; a NULL token list is
// empty.
TEST_F(Hit, NullDestinationsAndTokenLists)
{
    ztHit *h = new ztHit();
    fill(h, 0x7F);
    zttest::NotifyCapture cap;
    for (unsigned int token : {ZTQHIT_STATUS, ZTQHIT_TRIVERTS, ZTQHIT_GEOSET, ZTQHIT_MATRIX}) {
        SCOPED_TRACE("token " + std::to_string(token));
        cap.clear();
        EXPECT_EQ(h->query(token, NULL), 0);
        ASSERT_EQ(cap.messages().size(), 1u);
        EXPECT_EQ(cap.messages()[0].text, "ztHit::query() - NULL destination.\n");
        EXPECT_EQ(cap.messages()[0].severity, ZT_NFY_WARN);
        EXPECT_EQ(cap.messages()[0].errorClass, ZT_NFY_USAGE);
    }
    unsigned int tokens[] = {ZTQHIT_STATUS, ZTQHIT_POINT, 0};
    cap.clear();
    // The destination is checked before the list is walked, so two tokens still give a single
    // notice, and it carries mQuery's name rather than query's.
    EXPECT_EQ(h->mQuery(tokens, NULL), 0);
    ASSERT_EQ(cap.messages().size(), 1u);
    EXPECT_EQ(cap.messages()[0].text, "ztHit::mQuery() - NULL destination.\n");
    unsigned char buf[8] = {0xAB};
    cap.clear();
    EXPECT_EQ(h->mQuery(NULL, buf), 0);
    EXPECT_EQ(buf[0], 0xAB);
    // Unlike a NULL destination, a NULL list is no misuse: it yields 0 bytes and no notice.
    EXPECT_TRUE(cap.messages().empty());
    h->destroy();
}

TEST_F(Hit, CopyAndCompare)
{
    ztList *srcPath = new ztList(4, 2);
    srcPath->set(0, (void *)0x10);
    srcPath->set(1, (void *)0x20);
    ztList *dstPath = new ztList(4, 1);
    ztHit *src = new ztHit(srcPath);
    ztHit *dst = new ztHit(dstPath);
    fill(src, ZTHITF_HIT | ZTHITF_POINT); // a box hit: no vertices, no matrix
    // The two segSet values differ, so the check after the copy shows that dst keeps its own.
    src->segSet = (ztSegSet *)0x99;
    fill(dst, 0x7F);
    dst->segSet = NULL;
    // The values set from here on differ from those in src, so each check below can tell a kept
    // field from a copied one.
    dst->triVerts[1].set(-1, -2, -3);
    dst->matrix.mat[0][1] = 5;
    dst->charIndex = 77;
    dst->reserved = 66;
    src->segIndex = 12;
    src->point.set(-4, -5, -6);
    EXPECT_EQ(dst->copy(src), 1);
    // The status is replaced whole, not merged: 0x7F shrinks to the two flags of src. The old
    // vertices stay in dst, but its status no longer vouches for them.
    EXPECT_EQ(dst->status, (unsigned)(ZTHITF_HIT | ZTHITF_POINT));
    EXPECT_EQ(dst->segIndex, 12);
    EXPECT_EQ(dst->point[2], -6.0f);
    EXPECT_EQ(dst->triVerts[1][0], -1.0f) << "vertices copied only with ZTHITF_VERTS";
    EXPECT_EQ(dst->matrix.mat[0][1], 5.0f) << "matrix copied only with ZTHITF_MATRIX";
    EXPECT_EQ(dst->segSet, nullptr);
    EXPECT_EQ(dst->charIndex, 77);
    EXPECT_EQ(dst->reserved, 66);
    // The path pointer stays while the list behind it takes over the elements of srcPath, so each
    // hit still works with its own list.
    EXPECT_EQ(dst->path, dstPath);
    EXPECT_EQ(dstPath->getNum(), 2);
    EXPECT_EQ(dstPath->get(1), (void *)0x20);

    src->status = 0x7F;
    src->triVerts[1].set(7, 7, 7);
    src->matrix.mat[0][1] = 3;
    dst->copy(src);
    EXPECT_EQ(dst->triVerts[1][0], 7.0f);
    EXPECT_EQ(dst->matrix.mat[0][1], 3.0f);

    EXPECT_EQ(dst->compare(dst), 0);
    // The order is that of the addresses, not of the contents. Two records with equal fields still
    // compare unequal, and swapping the operands flips the sign.
    int c = dst->compare(src);
    EXPECT_EQ(c, (uintptr_t)dst < (uintptr_t)src ? -1 : 1);
    EXPECT_EQ(src->compare(dst), -c);
    {
        zttest::NotifyCapture cap;
        EXPECT_EQ(dst->copy(srcPath), 0) << "a list is no hit";
    }
    src->destroy();
    dst->destroy();
    srcPath->destroy();
    dstPath->destroy();
}

// A hit keeps user data in any slot without references, and gives
// nothing back when it goes.
TEST_F(Hit, UserDataWithoutReferences)
{
    ztHit *h = new ztHit();
    ztList *data = new ztList(4, 1);
    EXPECT_EQ(h->setUserData(NULL), 0);
    EXPECT_EQ(h->getNumUserData(), 0) << "nothing made for NULL";
    EXPECT_EQ(h->setUserData(data), 1);
    EXPECT_EQ(data->getRef(), 0);
    EXPECT_EQ(h->getUserData(), data);
    EXPECT_EQ(h->setUserData(40, (void *)0x40), 1) << "an unregistered slot";
    // The count is the highest used slot plus one, so slot 40 alone brings it to 41.
    EXPECT_EQ(h->getNumUserData(), 41);
    {
        zttest::NotifyCapture cap;
        EXPECT_EQ(h->setUserData(-1, data), 0);
        EXPECT_EQ(cap.messages().size(), 1u);
    }
    h->setUserData(data);
    EXPECT_EQ(data->getRef(), 0);
    h->destroy();
    EXPECT_EQ(data->getRef(), 0);
    // The list must still be live memory of its own type here. A hit that dropped a reference on
    // its user data could have deleted it, and the destroy below would then hit freed memory.
    EXPECT_EQ(ztMemory::getType(data), ztList::getClassType()) << "user data survives the hit";
    data->destroy();
}

TEST_F(Hit, PrintWritesAddress)
{
    ztHit *h = new ztHit();
    char *text = NULL;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    EXPECT_EQ(h->print(0, 3, "  >", f), 1);
    EXPECT_EQ(h->print(0, 3, NULL, f), 1);
    // The stream's text and size are sure to be up to date only after a flush or close, and the
    // buffer is the caller's to free.
    fclose(f);
    char expected[128];
    snprintf(expected, sizeof expected, "  >ztHit: %p\nztHit: %p\n", (void *)h, (void *)h);
    EXPECT_STREQ(text, expected);
    free(text);
    h->destroy();
}

TEST_F(Hit, PoolsPerProcess)
{
    // These checks must come before the first pool call, which creates the lists.
    EXPECT_EQ(ztHits::getClassType(), nullptr) << "start-up does not register ztHits";
    EXPECT_EQ(ztGetHitsClassType(), nullptr);
    EXPECT_EQ(_qvHitList, nullptr);
    int p = -1;
    EXPECT_EQ(ztHits::checkNewProcess(&p), 1);
    // p started at -1, so the 0 was written by the call. The return value tells whether this call
    // made the pools: 1 the first time, 0 after that.
    EXPECT_EQ(p, 0);
    EXPECT_EQ(ztHitsCheckNewProcess(&p), 0) << "made once";
    EXPECT_EQ(_qvHitList->getNum(), ZTHIT_RECORDS_PER_PROCESS);
    EXPECT_EQ(_qvHitListList->getNum(), ZTHIT_LISTS_PER_PROCESS);
    EXPECT_EQ(_qvHitPIDList->getNum(), 1);
    EXPECT_EQ(_qvHitLock, nullptr) << "no semaphore arena, no lock";
    ztHit *spare = ztHits::getSpareHitAtom();
    // Records 0 to 31 pair up with the 32 segments, which leaves record 32 as the spare.
    EXPECT_EQ(spare, (ztHit *)(*_qvHitList)[32]);
    EXPECT_EQ(ztGetHitsSpareHitAtom(), spare);
    EXPECT_TRUE(spare->isExactType(ztHit::getClassType()));

    ztHits::init();
    ASSERT_NE(ztHits::getClassType(), nullptr);
    EXPECT_STREQ(ztHits::getClassType()->getName(), "ztHits");
    EXPECT_NE(ztHits::getClassType()->getFastBit(), 0u);
}

// The first pool operation of a process being an add: the hit lists are
// handed out first, as a reset would.
TEST_F(Hit, AddOnANewProcessResetsFirst)
{
    ASSERT_EQ(_qvHitList, nullptr);
    ztSegSet ss;
    memset(&ss, 0, sizeof ss);
    // 0x6 makes segments 1 and 2 active. The slots start with a non-NULL filler, so the NULL in
    // slot 0 proves that the reset ran.
    ss.activeSegs = 0x6;
    ztHit **hits[32];
    for (auto &h : hits)
        h = (ztHit **)&ss;
    ztHit *src = new ztHit();
    fill(src, ZTHITF_HIT | ZTHITF_POINT);
    ztHits::add(&ss, hits, src, 2);
    EXPECT_EQ(hits[0], nullptr);
    ASSERT_EQ(hits[1][0], (ztHit *)(*_qvHitList)[1]);
    ASSERT_EQ(hits[2][0], (ztHit *)(*_qvHitList)[2]);
    EXPECT_EQ(hits[2][0]->point[1], 5.0f);
    // Segment 1 has a record too, but no hit was added to it, so only segment 2 counts.
    EXPECT_EQ(ztHits::getNofHits(&ss, hits), 1);
    src->destroy();
}

TEST_F(Hit, ResetAddAndCount)
{
    ztSegSet ss;
    memset(&ss, 0, sizeof ss);
    ss.activeSegs = 0x5;
    ztHit **hits[32];
    ztHit **marker = (ztHit **)&ss;
    for (auto &h : hits)
        h = marker;
    // The reset goes from slot 0 up to the highest active segment. Bits 0 and 2 get NULL-ended
    // lists of one record, slot 1 becomes NULL, and slots 3 to 31 keep the marker.
    ztHits::reset(&ss, hits);
    ASSERT_NE(hits[0], nullptr);
    EXPECT_EQ(hits[0][0], (ztHit *)(*_qvHitList)[0]);
    EXPECT_EQ(hits[0][1], nullptr);
    EXPECT_EQ(hits[1], nullptr);
    EXPECT_EQ(hits[2][0], (ztHit *)(*_qvHitList)[2]);
    EXPECT_EQ(hits[2][1], nullptr);
    for (int i = 3; i < 32; i++)
        EXPECT_EQ(hits[i], marker) << "entry " << i << " not written";

    ztHit *src = new ztHit();
    fill(src, ZTHITF_HIT | ZTHITF_POINT);
    src->matrix.mat[0][0] = 2;
    ztHit *r = hits[2][0];
    r->nodeName = NULL;
    ztHits::add(&ss, hits, src, 2);
    EXPECT_EQ(r->segSet, &ss);
    // The index comes from the source record, 7 here, and not from the segment argument 2. A
    // caller has to set segIndex before adding.
    EXPECT_EQ(r->segIndex, 7);
    EXPECT_EQ(r->status, (unsigned)(ZTHITF_HIT | ZTHITF_POINT));
    EXPECT_EQ(r->point[1], 5.0f);
    // The vertices come across although the status has no vertex flag, and so do charIndex and
    // string. This differs from ztHit::copy, which goes by the flags and leaves charIndex alone.
    EXPECT_EQ(r->triVerts[2][2], 22.0f);
    EXPECT_EQ(r->charIndex, 5);
    EXPECT_EQ(r->string, (void *)0x2000);
    EXPECT_EQ(r->nodeName, nullptr) << "node fields not copied";
    EXPECT_EQ(r->matrix.mat[0][0], 1.0f);
    // The count goes by ZTHITF_HIT in each record's status, not by whether a record is there.
    hits[0][0]->status = 0;
    EXPECT_EQ(ztHits::getNofHits(&ss, hits), 1);
    hits[0][0]->status = ZTHITF_HIT;
    EXPECT_EQ(ztGetHitsNofHits(&ss, hits), 2);

    zttest::NotifyCapture cap;
    ztHitsAdd(&ss, hits, src, 1);
    EXPECT_TRUE(cap.has("ztHits::addHit to an inactive segment\n"));
    EXPECT_EQ(cap.messages().back().severity, ZT_NFY_WARN);
    EXPECT_EQ(cap.messages().back().errorClass, ZT_NFY_SYSERR);
    for (int bad : {-1, 32, 1 << 30}) {
        cap.clear();
        ztHits::add(&ss, hits, src, bad);
        EXPECT_TRUE(cap.has("ztHits::add() Segment " + std::to_string(bad) +
                            " out of range 0-31."));
    }
    cap.clear();
    ztHitsAdd(&ss, hits, NULL, 0);
    EXPECT_TRUE(cap.has("ztHitsAdd() NULL ztHit*."));
    cap.clear();
    // An active segment without a list is skipped with a warning, so only segment 0 is left to
    // count.
    hits[2] = NULL;
    EXPECT_EQ(ztHits::getNofHits(&ss, hits), 1);
    EXPECT_TRUE(cap.has("ztHits::getNofHits active segment has no ztHit.\n"));
    EXPECT_EQ(cap.messages().back().severity, ZT_NFY_WARN);
    EXPECT_EQ(cap.messages().back().errorClass, ZT_NFY_SYSERR);

    // Segment 31: the walk stops at the last slot.
    ss.activeSegs = 0x80000000u;
    hits[31] = marker;
    ztHits::reset(&ss, hits);
    EXPECT_EQ(hits[31][0], (ztHit *)(*_qvHitList)[31]);
    EXPECT_EQ(hits[30], nullptr);
    src->destroy();
}

// With the toolkit's own report handler: a hit for a segment the request
// does not hold, or counting over a list a segment was added to since,
// is reported and the program goes on.
TEST_F(Hit, HostileHitListsLeaveTheProgramRunning)
{
    ztSegSet ss;
    memset(&ss, 0, sizeof ss);
    ss.activeSegs = 0x1;
    ztHit **hits[32] = {};
    ztHits::reset(&ss, hits);
    ztHit *src = new ztHit();
    fill(src, ZTHITF_HIT);
    // Segment 3 is not active, so its slot keeps the NULL it started with.
    ztHits::add(&ss, hits, src, 3);
    EXPECT_EQ(hits[3], nullptr);
    ztHits::add(&ss, hits, src, 0);
    // Segment 1 turns active after the reset, so its slot is still NULL when the count reaches it.
    ss.activeSegs = 0x3;
    EXPECT_EQ(ztHits::getNofHits(&ss, hits), 1);
    src->destroy();
}

} // namespace
