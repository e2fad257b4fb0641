// The online list: laid out again only when the directory changed, and a directory far larger
// than any office cut short with a mark and reported once.
#include "SharedFolder.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

#include <string>

namespace xuma::testing {
namespace {

class OnlineList : public SharedFolderTest {};

TEST_F(OnlineList, AReadingClearsTheSelectionAndOnlyAChangeLaysTheListOutAgain)
{
    writeBytes(directoryFile(), "ALICE\r\nBOB\r\n");
    auto user = start();
    TForm1& f = user->form();
    f.Timer1Timer();  // the start-up reading knows no digest: the first refresh lays out once
    int layouts = 0;
    auto* online = control<OnlineListView>(f, "combobox1");
    QObject::connect(online->model(), &QAbstractItemModel::modelReset, [&] { ++layouts; });

    online->setCurrentRow(1);
    f.Timer1Timer();
    EXPECT_EQ(layouts, 0);
    EXPECT_EQ(online->currentRow(), -1);
    EXPECT_FALSE(online->selectionModel()->hasSelection());

    writeBytes(directoryFile(), "ALICE\r\nBOB\r\nCAROL\r\n");
    f.Timer1Timer();
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(shownOnlineList(f), QStringList({"ALICE", "BOB", "CAROL"}));
    EXPECT_FALSE(shownRunning(f, 2)) << "nobody runs: a ghost";
    EXPECT_TRUE(online->model()->index(2, 0).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_TRUE(user->dialogs.shown.empty());
}

TEST_F(OnlineList, AHugeDirectoryIsShownCutWithAMarkAndReportedOnceAndLeftAsItIs)
{
    constexpr int kShown = static_cast<int>(limits::kOnlineListLines);
    constexpr int kLines = kShown + 5;
    std::string text;
    for (int line = 0; line < kLines; ++line)
        text += "N" + std::to_string(line) + "\r\n";
    writeBytes(directoryFile(), text);
    auto user = start();
    TForm1& f = user->form();
    for (int tick = 0; tick < 3; ++tick)
        f.Timer1Timer();
    click(button(f, "Button20"));

    const QStringList shown = shownOnlineList(f);
    ASSERT_EQ(shown.size(), kShown + 1);
    EXPECT_EQ(shown[kShown - 1], "N" + QString::number(kShown - 1));
    EXPECT_EQ(shown[kShown], "... 5 more lines not shown");
    const auto boxes = user->takeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("The user list is damaged: it has %1 lines. Only the first %2 are shown; "
                                            "the file is left as it is.")
                                 .arg(kLines)
                                 .arg(kShown));
    EXPECT_EQ(readBytes(directoryFile()), text);

    // The mark is no name: it cannot be chosen, and opens no conversation.
    auto* online = control<OnlineListView>(f, "combobox1");
    online->setCurrentRow(kShown);
    EXPECT_EQ(online->currentRow(), -1);
    doubleClickOnline(f, kShown);
    EXPECT_TRUE(user->messenger().conversations().all().empty());
    EXPECT_FALSE(shownRunning(f, kShown));
}

}  // namespace
}  // namespace xuma::testing
