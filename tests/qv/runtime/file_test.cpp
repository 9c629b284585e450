// Files: every command is carried out when it answers success (bytes
// written are on disk, bytes read are the file's), seek, the status
// attributes, failures, and the command ring.
#include <ztFile.h>
#include <qvInit.h>

#include "support/notifycapture.h"
#include "qv/runtime/tmpdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using zttest::NotifyCapture;
using zttest::TmpDir;

// Fixture for the file tests. GoogleTest builds a new one for each test, so each gets its own
// scratch directory object, and the runtime is initialised before any ztFile call in the body.
class File : public ::testing::Test {
protected:
    void SetUp() override { qvInit(); }

    TmpDir tmp;
};

// Byte i is (i * 31 + 7) mod 256: 7, 38, 69, and at i = 9, 286 wraps to 30. As 31 is odd, 256
// bytes in a row are all different, so lost, repeated or shifted data shows up in a comparison,
// and zero bytes are covered too.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)((i * 31 + 7) & 0xff);
    return s;
}

TEST_F(File, WriteThenReadBackTheSameBytes)
{
    std::string path = tmp / "out.bin";
    ztFile *f = ztFile::create(path.c_str(), 0644);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getStatus(1), 7);
    EXPECT_EQ(f->getStatus(0), 0); // carried out
    EXPECT_EQ(f->getStatus(4), 0);
    EXPECT_TRUE(zttest::exists(path));
    EXPECT_STREQ(f->getName(), path.c_str());

    std::string data = pattern(5000);
    EXPECT_EQ(f->write(&data[0], (int)data.size()), 1);
    EXPECT_EQ(f->getStatus(0), 0);
    EXPECT_EQ(f->getStatus(2), 5000);
    // Already on disk, as another reader sees it.
    EXPECT_EQ(zttest::slurp(path), data);

    // The write left the offset at 5000, the end of the file; without going back the read would
    // find nothing.
    EXPECT_EQ(f->seek(0, SEEK_SET), 1);
    EXPECT_EQ(f->getStatus(3), 0);
    std::string back(5000, '\0');
    EXPECT_EQ(f->read(&back[0], 5000), 1);
    EXPECT_EQ(f->getStatus(2), 5000);
    EXPECT_EQ(back, data);
    EXPECT_EQ(f->close(), 1);
    f->checkDelete();

    // Opened again through the flat interface.
    ztFile *g = ztOpenFile(path.c_str(), O_RDONLY, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ztGetFileStatus(g, 1), 7);
    std::string again(5000, '\0');
    EXPECT_EQ(ztReadFile(g, &again[0], 5000), 1);
    EXPECT_EQ(again, data);
    EXPECT_EQ(ztCloseFile(g), 1);
    ztMemory::checkDelete(g);
}

TEST_F(File, SeekMovesTheOffsetAndReadsStopAtTheEnd)
{
    std::string path = tmp.file("in.bin", "0123456789abcdef");
    ztFile *f = ztFile::open(path.c_str(), O_RDWR);
    ASSERT_NE(f, nullptr);
    char buf[32] = {};

    // The rows run in order on one open file of 16 bytes, so their order matters. Row one ends at
    // 10 + 4 = 14, from which -3 reaches 11. Row three starts at 16 - 2 = 14, asks for 8 and gets
    // the 2 that are left. Row four seeks past the end, which succeeds, and reads nothing.
    const struct {
        long offset;
        int origin;
        int reached;
        int want;
        std::string bytes;
    } cases[] = {
        {10, SEEK_SET, 10, 4, "abcd"},
        {-3, SEEK_CUR, 11, 2, "bc"},
        {-2, SEEK_END, 14, 8, "ef"}, // short: the end of the file
        {100, SEEK_SET, 100, 4, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(ztSeekFile(f, c.offset, c.origin), 1);
        EXPECT_EQ(f->getStatus(3), c.reached);
        // A short or empty read still answers 1; only attribute 2 tells how many bytes arrived.
        EXPECT_EQ(f->read(buf, c.want), 1);
        EXPECT_EQ(f->getStatus(2), (int)c.bytes.size());
        // Only the counted bytes are compared, since buf still holds what earlier rows read.
        EXPECT_EQ(std::string(buf, c.bytes.size()), c.bytes);
    }

    // Writing at an offset replaces those bytes in place.
    EXPECT_EQ(f->seek(4, SEEK_SET), 1);
    // The array has five bytes with its terminator; writing 4 keeps the terminator out of the
    // file.
    char patch[] = "WXYZ";
    EXPECT_EQ(ztWriteFile(f, patch, 4), 1);
    f->checkDelete();
    EXPECT_EQ(zttest::slurp(path), "0123WXYZ89abcdef");
}

TEST_F(File, FailuresAreReportedNotAnsweredAsSuccess)
{
    {
        NotifyCapture cap;
        std::string missing = tmp / "none/at/all";
        EXPECT_EQ(ztFile::open(missing.c_str(), O_RDONLY), nullptr);
        EXPECT_TRUE(cap.has("ztFile::open() could not open " + missing +
                            ": No such file or directory"));
        EXPECT_EQ(ztCreateFile((tmp / "no/dir").c_str(), 0644), nullptr);
        EXPECT_EQ(ztCreateFile(NULL, 0644), nullptr);
        // One warning each for the missing file, the missing parent directory and the NULL name.
        EXPECT_EQ(cap.count(ZT_NFY_WARN), 3u);
    }

    std::string path = tmp.file("ro.txt", "abc");
    ztFile *f = ztFile::open(path.c_str(), O_RDONLY);
    ASSERT_NE(f, nullptr);
    NotifyCapture cap;
    char buf[8] = "xyz";
    EXPECT_EQ(f->write(buf, 3), -1); // opened for reading only
    EXPECT_EQ(f->getStatus(4), EBADF);
    EXPECT_EQ(f->getStatus(2), -1);
    EXPECT_EQ(f->read(buf, -1), -1);
    EXPECT_EQ(f->getStatus(4), EINVAL);
    EXPECT_EQ(f->read(NULL, 4), -1);
    EXPECT_EQ(f->seek(-10, SEEK_SET), -1);
    EXPECT_EQ(f->getStatus(3), -1);
    // A request for zero bytes succeeds and resets attribute 4, which still held the error of an
    // earlier failure.
    EXPECT_EQ(f->read(buf, 0), 1); // nothing asked, nothing wrong
    EXPECT_EQ(f->getStatus(4), 0);
    // Closing leaves the object alive, so later commands on it can fail with EBADF; checkDelete()
    // comes only after the last use.
    EXPECT_EQ(f->close(), 1);
    EXPECT_EQ(f->read(buf, 3), -1);
    EXPECT_EQ(f->getStatus(4), EBADF);
    EXPECT_EQ(f->close(), -1);
    // The six are the write, the reads with a bad count and a NULL buffer, the seek, the read
    // after closing and the second close. The empty read and the first close add none.
    EXPECT_EQ(cap.count(ZT_NFY_WARN), 6u);
    EXPECT_EQ(zttest::slurp(path), "abc");

    cap.clear();
    // -1 is also what attributes 2 and 3 hold after a failed command, so the message is what marks
    // a bad attribute number.
    EXPECT_EQ(f->getStatus(5), -1);
    EXPECT_TRUE(cap.has("ztFile::getStatus() - 5 is not a valid attribute"));
    EXPECT_EQ(f->getStatus(-1), -1);
    f->checkDelete();

    cap.clear();
    EXPECT_EQ(ztReadFile(NULL, buf, 10), -1);
    EXPECT_TRUE(cap.has("ztReadFile() NULL ztFile*."));
    EXPECT_EQ(ztWriteFile(NULL, buf, 1), -1);
    EXPECT_EQ(ztSeekFile(NULL, 0, SEEK_SET), -1);
    EXPECT_EQ(ztCloseFile(NULL), -1);
    EXPECT_EQ(ztGetFileStatus(NULL, 0), -1);
}

TEST_F(File, CommandsTakeRingSlotsInTurn)
{
    std::string path = tmp.file("ring.txt", std::string(64, 'r'));
    ztFile *f = ztFile::open(path.c_str(), O_RDONLY);
    ASSERT_NE(f, nullptr);
    // The open itself is a command and takes slot 0, so the first read goes to slot 1.
    EXPECT_EQ(f->getLastCommand(), 0);
    EXPECT_EQ(f->getCommand(0)->code, ZT_FILE_OPEN);
    // Declared outside the loop because the slot records the caller's pointer, which is compared
    // with &c afterwards.
    char c;
    for (int i = 1; i <= ZT_FILE_NUM_CMDS; i++) {
        ASSERT_EQ(f->read(&c, 1), 1);
        EXPECT_EQ(f->getLastCommand(), i % ZT_FILE_NUM_CMDS);
    }
    // The 32nd read after the open lands in slot 0, carried out.
    const _ztFileCommand *slot0 = f->getCommand(0);
    EXPECT_EQ(slot0->code, ZT_FILE_READ);
    EXPECT_EQ(slot0->pending, 0);
    EXPECT_EQ(slot0->count, 1);
    EXPECT_EQ(slot0->buffer, &c);
    // Valid slots run from 0 to ZT_FILE_NUM_CMDS - 1; the count itself is already out of range.
    EXPECT_EQ(f->getCommand(ZT_FILE_NUM_CMDS), nullptr);
    f->checkDelete();
}

TEST_F(File, ObjectOperations)
{
    std::string path = tmp / "obj";
    ztFile *a = ztCreateFile(path.c_str(), 0600);
    ztFile *b = ztCreateFile((tmp / "obj2").c_str(), 0600);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Mode 0600 has no group or other bits, so the usual umask leaves it unchanged.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ztIsOfType(a, ztGetFileClassType()), 0);

    NotifyCapture cap;
    EXPECT_EQ(a->copy(b), 0);
    EXPECT_TRUE(cap.has("ztFile::copy() - copying of ztFiles is not allowed"));
    EXPECT_EQ(a->compare(a), 0);
    // Different files are ordered by the addresses of their objects, so the expected sign is
    // worked out at run time.
    EXPECT_EQ(a->compare(b), a < b ? -1 : 1);
    EXPECT_EQ(b->compare(a), -a->compare(b));

    char buf[512];
    FILE *out = fmemopen(buf, sizeof buf, "w");
    EXPECT_EQ(a->print(0, 0, "  ", out), 1);
    // Closing the stream flushes it into buf and ends the text with a null byte; buf must not be
    // read before this.
    fclose(out);
    char expect[512];
    snprintf(expect, sizeof expect, "  ztFile: %p (%s)\n", (void *)a, path.c_str());
    EXPECT_STREQ(buf, expect);
    a->checkDelete();
    b->checkDelete();
}

} // namespace
