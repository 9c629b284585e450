// What the pipe-window sources share: the record every copy of a pipe
// window shares, the bits and codes of the class, and the operations on a
// pipe window's fields used by more than one source.
#ifndef ZT_PIPE_PWIN_H
#define ZT_PIPE_PWIN_H

#include <ztPipeWindow.h>

#include <mutex>
#include <unistd.h>

// Window states (the shared state), requests, change bits and update codes.
enum {
    ZTPWIN_STATE_OPEN = 2,
    ZTPWIN_STATE_CLOSED = 4,
    ZTPWIN_STATE_GL_CLOSED = 8,

    ZTPWIN_REQ_CONFIG = 1,
    ZTPWIN_REQ_OPEN = 2,
    ZTPWIN_REQ_CLOSE = 4,
    ZTPWIN_REQ_CLOSE_GL = 8,

    ZTPWIN_DIRTY_XWIN = 0x1,
    ZTPWIN_DIRTY_DRAWABLE = 0x2,
    ZTPWIN_DIRTY_CONTEXT = 0x4,
    ZTPWIN_DIRTY_IDS = 0xff, // the X ids and event selection are to be set up
    ZTPWIN_DIRTY_GEOMETRY = 0x100,
    ZTPWIN_DIRTY_SHARE = 0x200,
    ZTPWIN_DIRTY_SWAP = 0x400,

    ZTPWIN_UPDATE_CHANNELS = 112,
    ZTPWIN_UPDATE_REQUEST = 113, // configuration function, pending request and its frame
    ZTPWIN_UPDATE_DIRTY = 114,
    ZTPWIN_UPDATE_PVCHANS = 115,
    ZTPWIN_UPDATE_WINDOW = 116, // the window's settings
    ZTPWIN_UPDATE_SHARE = 117,
    ZTPWIN_UPDATE_SWAP = 118,
};

// Shared by every copy of a pipe window; the last copy frees it.
struct _ztPWinShared {
    std::mutex lock;
    int state = ZTPWIN_STATE_CLOSED;
    int served = -1; // frame of the last request served
    // The hand-back of a draw stage in a process of its own.
    int marker = -1;
    int changeFrame = -1;
    int copies = 1;
};

struct ztPWinOps {
    // The application buffer's copy of a pipe window, else the current
    // buffer's, else the window itself; the current buffer's copy.
    template <class P>
    static P *appCopy(P *pw)
    {
        ztUpdatable *c = _ztIdLookup(_ztAppBuffer, pw->zt_getztId());
        if (c == NULL)
            c = _ztIdLookup(_ztCurrentBuffer, pw->zt_getztId());
        return c ? static_cast<P *>(c) : pw;
    }
    template <class P>
    static P *current(P *pw)
    {
        return static_cast<P *>(zt_indexUpdatable(_ztCurrentBuffer, pw));
    }

    // The copy whose window gives the size and origin.
    static const ztPipeWindow *sizeSource(const ztPipeWindow *pw);
    static bool samePipe(const ztPipeWindow *pw, ztChannel *chan, const char *refusal);
    static void emptyPVChanSlot(ztPipeWindow *pw, int index);

    // The live pipe windows, watched for X errors on their X windows:
    // whether one of the window's X ids is `id`, and marking the window
    // to close at its next step (false when it is marked already).
    static void enter(ztPipeWindow *pw);
    static void leave(ztPipeWindow *pw);
    static bool holds(const ztPipeWindow *pw, ztXID id);
    static bool markLost(ztPipeWindow *pw, ztXID id);
    // Moves the members of group m (but p) into group l, whose list each
    // pipe window among them takes in `field` (with change bit `dirty` and
    // update `update`, stamped with t's change frame); releases m.
    static void mergeGroup(ztList *l, ztList *m, const ztPipeWindow *p, const ztPipeWindow *t,
                           ztList *ztPipeWindow::*field, unsigned int dirty, int update);
    // Takes a window out of a share or swap list and releases its
    // reference on the list.
    static void leaveList(ztList *&list, ztPipeWindow *pw);
    // The last copy of a window being destroyed leaves its pipe (closing,
    // letting its channels and pipe video channels go).
    static void leavePipe(ztPipeWindow *pw);
};

#endif
