// xuma: a messenger for people who share one folder.
#include "MessageBoxes.h"
#include "DesktopNotifier.h"
#include "EndRequests.h"
#include "FileText.h"
#include "History.h"
#include "UserSettings.h"
#include "Instance.h"
#include "WaitingRecords.h"
#include "LastResort.h"
#include "ProgramImage.h"
#include "ThreadEnd.h"
#include "Messenger.h"
#include "Unit1.h"
#include "store/DataFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Without a display Qt would stop with a message about plug-ins; say what is really missing.
bool hasDisplay()
{
#if defined(Q_OS_LINUX)
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

#if defined(Q_OS_LINUX)
// Qt looks on the session bus for a tray as soon as it starts: where the desktop has no bus, an
// address that never connects keeps the bus library from starting one for this program alone.
void noPrivateSessionBus()
{
    if (!xuma::desktopHasSessionBus())
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}
#endif

}  // namespace

int main(int argc, char* argv[])
{
    xuma::destroyThreadLocalsBeforeTheirMemory();
    if (!hasDisplay()) {
        std::fputs("xuma needs a graphical desktop: no display was found (DISPLAY is not set).\n", stderr);
        return EXIT_FAILURE;
    }
    if (std::string why; !xuma::keepProgramInMemory(why))
        std::fprintf(stderr,
                     "xuma: the program is not kept in memory (%s): run from a share, it ends "
                     "when the share stops answering while a page of it is wanted.\n",
                     why.c_str());
#if defined(Q_OS_LINUX)
    noPrivateSessionBus();
#endif
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    const QString executable = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    const std::string folder = xuma::store::dataFolderBeside(xuma::toPathBytes(executable));

    // Listening before the instance exists: a request that comes during start-up (an error box
    // of the start-up step may be open) is kept until the window is there to close.
    xuma::Instance* running = nullptr;
    bool endRequested = false;
    xuma::EndRequests endRequests([&] {
        if (running)
            running->form1().close();
        else
            endRequested = true;
    });

    // The user's own history, on this workstation: it outlives the instance, whose share thread
    // writes to it until its end. The instance's settings turn it off and on from then on.
    xuma::History history(xuma::defaultHistoryPath(), xuma::UserSettings().historyOn());

    xuma::MessageBoxDialogs dialogs;
    xuma::Instance instance(folder, dialogs, xuma::applicationTitleFor(QFileInfo(executable).fileName()));
    QObject::connect(&instance, &xuma::Instance::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // An end through exit() that closes no window (the display connection broke) still signs
    // the user out; the program's own end has done it already, or must not (reset). Armed by the
    // claim itself, on the share thread, so a sign-in still under way when the end comes counts.
    instance.messenger().session().setClaimHooks({[](const std::string& dataFolder, int slot, const std::string& name) {
                                                      xuma::lastResort::armSignOut(
                                                          dataFolder, slot, name,
                                                          xuma::leftoversWaitFor(xuma::defaultWaitingPlace(), name));
                                                  },
                                                  [] { xuma::lastResort::disarm(); }});
    QObject::connect(&instance, &xuma::Instance::ended, [] { xuma::lastResort::disarm(); });
    instance.setHistory(&history);
    // What a close could not show waits beside the history, whether the history is kept or not.
    instance.messenger().session().setWaitingPlace(xuma::defaultWaitingPlace());
    running = &instance;
    instance.show();
    if (endRequested)
        QTimer::singleShot(0, &instance.form1(), &QWidget::close);
    return app.exec();
}
