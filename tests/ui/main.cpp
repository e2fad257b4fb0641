// Window tests run headless: one QApplication for all of them. The Windows build's Qt has its
// own platform only (and wine hands no QT_ variable on): there the windows are real ones.
#include <QApplication>

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#ifndef _WIN32
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    // The user's settings (QSettings, user scope) go to a folder of the run's own, never to the
    // real user's.
    QTemporaryDir settingsPlace;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsPlace.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
