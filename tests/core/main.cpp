// The tests of app/core: QtCore alone, with an event loop for the share thread's outcomes and the
// timers.
#include "ThreadEnd.h"

#include <QCoreApplication>

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    xuma::destroyThreadLocalsBeforeTheirMemory();
    QCoreApplication app(argc, argv);
    // The user's settings (QSettings, user scope) go to a folder of the run's own, never to the
    // real user's.
    QTemporaryDir settingsPlace;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsPlace.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
