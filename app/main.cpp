// xuma: a messenger for people who share one folder.
#include "Dialogs.h"
#include "Instance.h"
#include "store/DataFolder.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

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

} // namespace

int main(int argc, char* argv[])
{
    if (!hasDisplay()) {
        std::fputs("xuma needs a graphical desktop: no display was found (DISPLAY is not set).\n", stderr);
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    const QString executable = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    const std::string folder = xuma::store::dataFolderBeside(executable.toLocal8Bit().toStdString());

    xuma::MessageBoxDialogs dialogs;
    xuma::Instance instance(folder, dialogs, xuma::applicationTitleFor(QFileInfo(executable).fileName()));
    QObject::connect(&instance, &xuma::Instance::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    instance.show();
    return app.exec();
}
