// Captures the toolkit's notification messages for a test's lifetime.
#ifndef ZT_TESTS_SUPPORT_NOTIFYCAPTURE_H
#define ZT_TESTS_SUPPORT_NOTIFYCAPTURE_H

#include <ztNotify.h>

#include <string>
#include <vector>

namespace zttest {

struct Message {
    int severity;
    int errorClass;
    std::string text;
};

// Installs a recording handler and restores the previous one on
// destruction. Sets the threshold to `level` so that the messages under
// test are formatted.
class NotifyCapture {
public:
    explicit NotifyCapture(int level = ZT_NFY_INTERNAL_DEBUG);
    ~NotifyCapture();

    const std::vector<Message> &messages() const { return messages_; }
    void clear() { messages_.clear(); }
    // True when some captured message's text equals `text` exactly.
    bool has(const std::string &text) const;
    // True when some captured message's text contains `part`.
    bool contains(const std::string &part) const;
    size_t count(int severity) const;
    // The messages of `severity` or a more urgent one, each as
    // "<severity>/<class> <text>", for exact comparison.
    std::vector<std::string> lines(int severity = ZT_NFY_WARN) const;
    // The same of the messages whose text contains one of `parts`.
    std::vector<std::string> linesWith(const std::vector<std::string> &parts,
                                       int severity = ZT_NFY_DEBUG) const;

private:
    static void record(ztNotifyData *data);
    static NotifyCapture *current_;
    ztNotifyFuncType previous_;
    int previousLevel_;
    std::vector<Message> messages_;
};

} // namespace zttest

#endif
