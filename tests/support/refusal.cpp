/*
 * Runs the call in a forked child that counts its notifications and reports them through its exit
 * status, which the parent decodes into text.
 */
#include "support/refusal.h"

#include <ztNotify.h>

#include <sys/wait.h>
#include <unistd.h>

namespace zttest {

namespace {

int usageWarnings = 0;
int otherMessages = 0;

void countMessage(ztNotifyData *data)
{
    if (data->severity == ZT_NFY_WARN && data->errorClass == ZT_NFY_USAGE)
        usageWarnings++;
    else if (data->severity <= ZT_NFY_WARN)
        otherMessages++;
}

} // namespace

std::string refusalOutcome(const std::function<void()> &call)
{
    pid_t pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ztNotifyLevel(ZT_NFY_WARN);
        ztNotifyHandler(countMessage);
        call();
        // Two usage warnings and another message give 20 + 4 + 1 = 25, read back as 2 and odd; the
        // cap of 9 keeps codes below 40.
        const int warnings = usageWarnings < 9 ? usageWarnings : 9;
        // _exit skips the exit handlers and stdio buffers inherited from the parent.
        _exit(usageWarnings == 1 && otherMessages == 0 ? 0 : 20 + 2 * warnings + (otherMessages > 0));
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return "lost the child";
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    const int code = WEXITSTATUS(status);
    if (code == 0)
        return "";
    if (code >= 20 && code < 40)
        return std::to_string((code - 20) / 2) + " usage warnings" +
               ((code & 1) ? " and other messages" : "");
    return "crashed (exit " + std::to_string(code) + ")";
}

} // namespace zttest
