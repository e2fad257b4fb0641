// Window tests run headless: one QApplication for all of them. The Windows build's Qt has its
// own platform only (and wine hands no QT_ variable on): there the windows are real ones.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#ifndef _WIN32
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
