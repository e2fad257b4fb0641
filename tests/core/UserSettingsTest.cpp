// The user's own settings, shared by every copy of the program the user runs.
#include "UserSettings.h"

#include "SignalCounter.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <gtest/gtest.h>

namespace xuma {
namespace {

// Another copy's QSettings writes the file while this copy runs: this copy reads the change and
// tells it, as it does for its own.
TEST(UserSettings, AChangeWrittenByAnotherCopyIsReadAndTold)
{
    UserSettings settings;
    settings.setHistoryOn(true);
    settings.setNotificationsOn(true);
    settings.setNotificationsShowText(true);
    // QSettings reads the file again by itself only after a change of its own: that is through.
    QCoreApplication::sendPostedEvents();
    testing::SignalCounter changed(&settings, &UserSettings::changed);

    // Written anew and renamed into place, as QSettings writes.
    QSaveFile file(settings.fileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[history]\non=true\n\n[notifications]\non=false\nshowText=true\n\n[window]\nwidth=720\n");
    ASSERT_TRUE(file.commit());

    ASSERT_TRUE(changed.waitFor(1, 10000)) << "the change was never told";
    EXPECT_FALSE(settings.notificationsOn());
    EXPECT_TRUE(settings.historyOn());
    EXPECT_TRUE(settings.notificationsShowText());
}

}  // namespace
}  // namespace xuma
