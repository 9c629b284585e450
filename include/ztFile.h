/* Files whose commands (create, open, read, write, seek, close) are kept
 * as records in a ring of ZT_FILE_NUM_CMDS slots, with a status the caller
 * polls. On this platform every command is carried out at once in the
 * calling process: when a command answers 1 its work is done, and the
 * status tells the outcome.
 *
 * getStatus attributes:
 *     0  pending flag: 0 once the last command was carried out
 *     1  command word: 7 after create or open
 *     2  byte count of the last command (bytes read or written, -1 on
 *        failure)
 *     3  offset of the last command (for a seek, the offset reached, -1 on
 *        failure)
 *     4  error number of the last command (0 on success)
 *
 * Compiles as C and as C++ (in C a ztFile is an opaque struct). */
#ifndef ZT_FILE_H
#define ZT_FILE_H

#include <ztBase.h>
#include <ztObject.h>

#define ZT_FILE_NUM_CMDS 32

/* Command codes. */
#define ZT_FILE_CREATE 1
#define ZT_FILE_OPEN   2
#define ZT_FILE_READ   3
#define ZT_FILE_WRITE  4
#define ZT_FILE_SEEK   5
#define ZT_FILE_CLOSE  6

ZT_EXTERN_C_BEGIN

/* One command record of the ring. */
typedef struct _ztFileCommand {
    int pending; /* 1 once queued, 0 once carried out */
    int code;
    long offset;
    int origin;
    int count;
    char *buffer;
} _ztFileCommand;

ZT_EXTERN_C_END

#ifdef __cplusplus

class ZTDLLEXPORT ztFile : public ztObject {
public:
    /* Creates (or truncates) the file for reading and writing with the
     * permission bits `mode`; NULL with a warning when that fails. */
    static ztFile *create(const char *name, unsigned int mode);
    /* Opens the file with open(2) flags; a mode argument follows when the
     * flags create a file. NULL with a warning when that fails. */
    static ztFile *open(const char *name, int flags, ...);
    ~ztFile() override;

    static void init();
    static ztType *getClassType() { return classType; }

    /* Each answers 1 when the command was carried out, -1 when it failed
     * (the status then holds the error). */
    int read(char *buffer, int count);
    int write(char *buffer, int count);
    int seek(long offset, int origin);
    int close();

    /* One of the attributes above; -1 with a warning for another. */
    int getStatus(int attribute) const;

    const char *getName() const { return name; }
    /* Index of the ring slot of the last command. */
    int getLastCommand() const { return lastCmd; }
    const _ztFileCommand *getCommand(int i) const
    {
        return (i >= 0 && i < ZT_FILE_NUM_CMDS) ? &cmds[i] : NULL;
    }

    /* The file-manager process's body and hang-up handler: no manager
     * runs on this platform. */
    static void qv_fileman(void *arg);
    static void qv_exit(int signal);

    /* ---- object operations ---- */
    using ztObject::compare;
    using ztObject::copy;
    using ztObject::print;
    int compare(const ztMemory *other) const override;
    int copy(const ztMemory *src) override;
    int print(unsigned int which, unsigned int verbose, const char *prefix,
              FILE *file) const override;

protected:
    static ztType *classType;

private:
    ztFile(const char *name, int code, int flags, unsigned int mode);
    static ztFile *qv_start(const char *function, const char *name, int code, int flags,
                            unsigned int mode);
    _ztFileCommand *qv_queue(int code);
    int qv_done(_ztFileCommand *cmd, const char *function, long result);
    int qv_transfer(int code, char *buffer, int count);

    int command;      /* 7 after create or open */
    int reserved0;
    int pending;
    int errorNumber;
    int reserved1;
    int openFlags;
    int openMode;
    char *name;
    _ztFileCommand cmds[ZT_FILE_NUM_CMDS];
    int curCmd;
    int lastCmd;
    int fd;           /* -1 when the file is not open */
};

#else
typedef struct ztFile ztFile;
#endif /* __cplusplus */

ZT_EXTERN_C_BEGIN

extern ZTDLLEXPORT ztFile *ztCreateFile(const char *name, unsigned int mode);
extern ZTDLLEXPORT ztFile *ztOpenFile(const char *name, int flags, unsigned int mode);
extern ZTDLLEXPORT ztType *ztGetFileClassType(void);
extern ZTDLLEXPORT int ztGetFileStatus(ztFile *file, int attribute);
extern ZTDLLEXPORT int ztReadFile(ztFile *file, char *buffer, int count);
extern ZTDLLEXPORT int ztWriteFile(ztFile *file, char *buffer, int count);
extern ZTDLLEXPORT int ztSeekFile(ztFile *file, long offset, int origin);
extern ZTDLLEXPORT int ztCloseFile(ztFile *file);

ZT_EXTERN_C_END

#endif /* ZT_FILE_H */
