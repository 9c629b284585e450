/*
 * Puts a recording handler and a chosen level in place of the toolkit's while a capture lives, and
 * answers questions about the messages stored. The handler is a static function that receives no
 * capture, so it finds the one to fill through current_.
 */
#include "support/notifycapture.h"

namespace zttest {

NotifyCapture *NotifyCapture::current_ = nullptr;

NotifyCapture::NotifyCapture(int level)
{
    previousLevel_ = ztGetNotifyLevel();
    ztNotifyLevel(level);
    previous_ = ztGetNotifyHandler();
    ztNotifyHandler(&NotifyCapture::record);
    current_ = this;
}

NotifyCapture::~NotifyCapture()
{
    // Captures must not overlap: the end of an inner one clears current_, and an outer one would
    // record nothing more.
    ztNotifyHandler(previous_);
    ztNotifyLevel(previousLevel_);
    current_ = nullptr;
}

void NotifyCapture::record(ztNotifyData *data)
{
    if (current_)
        current_->messages_.push_back(
            {data->severity, data->errorClass, data->emsg ? data->emsg : ""});
}

bool NotifyCapture::has(const std::string &text) const
{
    for (const Message &m : messages_)
        if (m.text == text)
            return true;
    return false;
}

bool NotifyCapture::contains(const std::string &part) const
{
    for (const Message &m : messages_)
        if (m.text.find(part) != std::string::npos)
            return true;
    return false;
}

// Counts this severity exactly, whereas lines and linesWith take the more urgent ones too.
size_t NotifyCapture::count(int severity) const
{
    size_t n = 0;
    for (const Message &m : messages_)
        n += m.severity == severity;
    return n;
}

std::vector<std::string> NotifyCapture::lines(int severity) const { return linesWith({""}, severity); }

std::vector<std::string> NotifyCapture::linesWith(const std::vector<std::string> &parts,
                                                  int severity) const
{
    std::vector<std::string> out;
    for (const Message &m : messages_) {
        // Lower numbers are more urgent: with a limit of 2, severities 1 and 2 pass and 3 is
        // skipped.
        if (m.severity > severity)
            continue;
        for (const std::string &part : parts) {
            if (m.text.find(part) != std::string::npos) {
                out.push_back(std::to_string(m.severity) + "/" + std::to_string(m.errorClass) +
                              " " + m.text);
                // One matching part is enough; without the break a message containing two of them
                // would be listed twice.
                break;
            }
        }
    }
    return out;
}

} // namespace zttest
