// Helpers of the window tests: the X tools' view of the server (xwininfo,
// xprop), and private X servers and window managers a test starts for
// itself.
#ifndef ZT_TESTS_QV_DISPLAY_XTOOLS_H
#define ZT_TESTS_QV_DISPLAY_XTOOLS_H

#include <string>
#include <sys/types.h>

namespace zttest {

// Standard output of a shell command.
std::string run(const std::string &cmd);
// "xwininfo -id" of a window on $DISPLAY.
std::string xwininfo(unsigned long id);
// An integer field of xwininfo's report ("Width", "Absolute upper-left Y").
int xwininfoField(unsigned long id, const std::string &field);
// The map state xwininfo reports ("IsViewable", "IsUnMapped").
std::string mapState(unsigned long id);
// "xprop -id W <props>".
std::string xprop(unsigned long id, const std::string &props);
// Windows of the whole tree (xwininfo -root -tree) whose line contains
// `text`.
int countTreeWindows(const std::string &text);

// A private X server (Xvfb) with the given screen arguments, for tests
// that need more than the test display offers, started as the scripts
// start theirs (scripts/xvfb.sh): on the first free display from :99 up.
// Stopped on destruction.
class PrivateServer {
public:
    explicit PrivateServer(const std::string &screens);
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;
    bool ok() const { return pid_ > 0; }
    const std::string &name() const { return name_; }

private:
    void stop();
    pid_t pid_ = -1; // the runner's
    int hold_ = -1;  // closed, the runner stops the server
    std::string name_;
};

// A window manager (openbox) on $DISPLAY, stopped on destruction.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    bool ok() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

} // namespace zttest

#endif
