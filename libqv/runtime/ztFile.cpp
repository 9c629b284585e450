// Files whose commands are carried out as they are queued.
#include <ztFile.h>
#include <ztNotify.h>

#include "runtime/classes.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Carries out each file operation at once with plain system calls while keeping the records of a
// command queue. A command takes a slot in the cmds ring through qv_queue, runs, and has its
// outcome stored by qv_done, which also makes that slot the one getStatus reads. qv_start is the
// common path of create and open: it fills slot 0 and hands out an object only when it holds an
// open descriptor.
ztType *ztFile::classType = NULL;

namespace {

// Command word of a file whose create or open was queued.
constexpr int commandOpened = 7;

// Reads or writes all `count` bytes (a read stops early at the end of the
// file); the bytes moved, or -1.
long transfer(int fd, char *buffer, int count, bool writing)
{
    long done = 0;
    while (done < count) {
        // A short transfer resumes where it stopped: if 4 of 10 bytes move first, the next pass
        // asks for 6 at buffer + 4.
        ssize_t n = writing ? ::write(fd, buffer + done, (size_t)(count - done))
                            : ::read(fd, buffer + done, (size_t)(count - done));
        if (n < 0) {
            // The interrupted call moved nothing, so the same request is simply repeated.
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

void ztFile::init()
{
    if (classType != NULL)
        return;
    ztObject::init();
    classType = _qvClassType(QV_CLASS_FILE);
}

QV_CLASS_INIT(QV_CLASS_FILE, ztFile::init)

ztFile::ztFile(const char *fileName, int code, int flags, unsigned int mode)
    : command(commandOpened), reserved0(0), pending(1), errorNumber(0), reserved1(0),
      openFlags(flags), openMode((int)mode), name(NULL), curCmd(0), lastCmd(0), fd(-1)
{
    setType(classType);
    name = ztMemory::strdup(fileName, getArena());
    memset(cmds, 0, sizeof cmds);
    // Slot 0 stands for the create or open itself; since lastCmd starts at 0, the next command
    // moves on to the following slot.
    cmds[0].pending = 1;
    cmds[0].code = code;
}

ztFile::~ztFile()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    ztMemory::free(name);
    name = NULL;
}

ztFile *ztFile::qv_start(const char *function, const char *fileName, int code, int flags,
                         unsigned int mode)
{
    // Must precede the constructor, which stamps the object with classType.
    init();
    ztFile *f = new ztFile(fileName ? fileName : "", code, flags, mode);
    if (f == NULL)
        return NULL;
    int fd = fileName ? ::open(fileName, flags, (mode_t)mode) : -1;
    // Saved before any other call can change errno; it has meaning only when fd is negative. A
    // NULL name never reaches the system and is reported as EFAULT.
    int err = fileName ? errno : EFAULT;
    if (fd < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztFile::%s() could not open %s: %s", function,
                 fileName ? fileName : "NULL", strerror(err));
        // The object's fd is still -1 here, so its destructor closes nothing.
        f->checkDelete();
        return NULL;
    }
    f->fd = fd;
    f->cmds[0].pending = 0;
    f->pending = 0;
    return f;
}

ztFile *ztFile::create(const char *fileName, unsigned int mode)
{
    return qv_start("create", fileName, ZT_FILE_CREATE, O_RDWR | O_CREAT | O_TRUNC, mode);
}

ztFile *ztFile::open(const char *fileName, int flags, ...)
{
    unsigned int mode = 0;
    // O_TMPFILE spans several bits, one shared with O_DIRECTORY, so the whole mask is compared.
    // Reading a mode the caller did not pass would be undefined.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, unsigned int);
        va_end(ap);
    }
    return qv_start("open", fileName, ZT_FILE_OPEN, flags, mode);
}

/* ---------------- commands ---------------- */

// Takes the next ring slot (overwriting what it held) for a command.
_ztFileCommand *ztFile::qv_queue(int code)
{
    lastCmd = (lastCmd + 1) % ZT_FILE_NUM_CMDS;
    _ztFileCommand *cmd = &cmds[lastCmd];
    // Clears the slot's old count and offset, so that after a seek, for example, getStatus(2)
    // answers 0 and not the size of an earlier read.
    memset(cmd, 0, sizeof *cmd);
    cmd->code = code;
    cmd->pending = 1;
    pending = 1;
    return cmd;
}

// Records the outcome of a command just carried out (result -1: failed,
// with errno telling why); answers 1 or -1.
int ztFile::qv_done(_ztFileCommand *cmd, const char *function, long result)
{
    // Taken first because ztNotify may change errno. A success stores 0, so errorNumber describes
    // the latest command only.
    int err = result < 0 ? errno : 0;
    cmd->pending = 0;
    pending = 0;
    curCmd = (int)(cmd - cmds);
    errorNumber = err;
    if (result < 0) {
        ztNotify(ZT_NFY_WARN, ZT_NFY_SYSERR, "ztFile::%s() failed on %s: %s", function, name,
                 strerror(err));
        return -1;
    }
    return 1;
}

// A read or a write of count bytes at the file's offset.
int ztFile::qv_transfer(int code, char *buffer, int count)
{
    bool writing = code == ZT_FILE_WRITE;
    _ztFileCommand *cmd = qv_queue(code);
    cmd->buffer = buffer;
    cmd->count = count;
    long n;
    // A NULL buffer is accepted with a count of 0: transfer's loop does not run and the command
    // succeeds.
    if (count < 0 || (buffer == NULL && count > 0)) {
        errno = EINVAL;
        n = -1;
    } else {
        n = transfer(fd, buffer, count, writing);
    }
    // The requested count gives way to the bytes moved. A read of 100 that meets the end after 40
    // still returns 1; only getStatus(2), answering 40, shows the difference.
    cmd->count = (int)n;
    return qv_done(cmd, writing ? "write" : "read", n);
}

int ztFile::read(char *buffer, int count) { return qv_transfer(ZT_FILE_READ, buffer, count); }

int ztFile::write(char *buffer, int count) { return qv_transfer(ZT_FILE_WRITE, buffer, count); }

int ztFile::seek(long offset, int origin)
{
    _ztFileCommand *cmd = qv_queue(ZT_FILE_SEEK);
    cmd->offset = offset;
    cmd->origin = origin;
    off_t at = ::lseek(fd, (off_t)offset, origin);
    // Replaces the requested offset with the resulting position: 10 from SEEK_CUR at 50 leaves 60.
    cmd->offset = (long)at;
    return qv_done(cmd, "seek", (long)at);
}

int ztFile::close()
{
    _ztFileCommand *cmd = qv_queue(ZT_FILE_CLOSE);
    // The descriptor is released whatever close answers.
    int r = ::close(fd);
    // Keeps the destructor from closing a number the system may have reused, and makes later seeks
    // fail with EBADF.
    fd = -1;
    return qv_done(cmd, "close", r);
}

int ztFile::getStatus(int attribute) const
{
    switch (attribute) {
    case 0:
        return pending;
    case 1:
        return command;
    case 2:
        return cmds[curCmd].count;
    case 3:
        return (int)cmds[curCmd].offset;
    case 4:
        return errorNumber;
    default:
        ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFile::getStatus() - %d is not a valid attribute",
                 attribute);
        return -1;
    }
}

void ztFile::qv_fileman(void *) {}

void ztFile::qv_exit(int signal)
{
    // A parent id of 1 means the starting process is gone and init has adopted this one; otherwise
    // the hangup is ignored.
    if (signal == SIGHUP && getppid() == 1)
        exit(0);
}

/* ---------------- object operations ---------------- */

int ztFile::compare(const ztMemory *other) const
{
    if (int r = parentCompare(other))
        return r;
    if (other == this)
        return 0;
    // Distinct files are ordered by address, which is stable while both exist but says nothing
    // about their names or contents.
    return (const void *)this < (const void *)other ? -1 : 1;
}

int ztFile::copy(const ztMemory *src)
{
    int r = parentCopy(src, 0);
    if (r != 2)
        return r;
    ztNotify(ZT_NFY_WARN, ZT_NFY_USAGE, "ztFile::copy() - copying of ztFiles is not allowed");
    return 0;
}

int ztFile::print(unsigned int, unsigned int, const char *prefix, FILE *file) const
{
    if (prefix == NULL)
        prefix = "";
    if (file == NULL)
        file = stderr;
    fprintf(file, "%sztFile: %p (%s)\n", prefix, (const void *)this, name ? name : "");
    return 1;
}
