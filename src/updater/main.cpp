// Swapstep: installs the update the main program left in this program's folder, then starts
// the program the update names. It shows nothing unless a step fails.
#include "platform/Clock.h"
#include "platform/Minisign.h"
#include "updater/FailureBox.h"
#include "updater/Updater.h"

#include <QApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#ifdef TQ_SWAPSTEP_KEY
// A build for the tests, given their key in place of the maker's.
static const char kKey[] = TQ_SWAPSTEP_KEY;
#else
#include "UpdateKey.h"
static const char* const kKey = kUpdatePublicKey;
#endif

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    SystemClock clock;
    const Minisign key(QString::fromLatin1(kKey));
    Updater::Hooks hooks;
    // Scripts and tests read the failure from standard error instead of a box nobody closes.
    if (qEnvironmentVariable("TQ_SWAPSTEP_FAILURES") == QLatin1String("stderr"))
        hooks.reportFailure = [](const QString& description) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(Updater::kTitle), qPrintable(description));
        };
    else
        hooks.reportFailure = Updater::showFailureBox;
#ifdef TQ_SWAPSTEP_KEY
    // The tests stop the swap at each of its steps, as a kill or a power cut would, or the
    // handling of a journal an earlier run left at each of its steps.
    const int killAt = qEnvironmentVariableIntValue("TQ_SWAPSTEP_KILL_AT");
    if (const int handlerKillAt = qEnvironmentVariableIntValue("TQ_SWAPSTEP_HANDLER_KILL_AT");
        handlerKillAt > 0)
        hooks.handlerStep = [handlerKillAt](int step) {
            if (step == handlerKillAt) std::raise(SIGKILL);
        };
    // They hold it at a step, while they do what a user might meanwhile, until they write to or
    // close the pipe it reads.
    const int holdAt = qEnvironmentVariableIntValue("TQ_SWAPSTEP_HOLD_AT");
    const QByteArray hold = qgetenv("TQ_SWAPSTEP_HOLD");
    if (killAt > 0 || (holdAt > 0 && !hold.isEmpty()))
        hooks.step = [killAt, holdAt, hold](int step) {
            if (step == killAt) std::raise(SIGKILL);
            if (step != holdAt) return;
            const int fd = ::open(hold.constData(), O_RDONLY | O_CLOEXEC);
            char byte = 0;
            if (fd >= 0) {
                while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
                }
                ::close(fd);
            }
        };
#endif
    // Arguments are ignored: the program folder is the updater's own.
    Updater::Run run(QCoreApplication::applicationDirPath(), key, clock, std::move(hooks));
    return run.Form_Load() ? 0 : 1;
}
