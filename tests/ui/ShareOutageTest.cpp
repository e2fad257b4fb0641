// The main window while the share fails every request, as a share without its server does:
// one quiet note instead of a box at every tick, nothing of what the user typed lost, and back by
// itself when the share answers again.
#include "SharedFolder.h"
#include "UnansweringShare.h"

#include "store/Inbox.h"

#include <QLabel>
#include <QPushButton>

namespace xuma::testing {
namespace {

class ShareOutage : public AliceAndBobTest {
protected:
    void TearDown() override { answerAgain(); }

    void ticks(User& user, int seconds)
    {
        for (int second = 0; second < seconds; ++second) {
            user.form().TimerTimer();
            if (second % 6 == 0)
                user.form().Timer1Timer();
        }
    }
};

TEST_F(ShareOutage, TheWindowShowsOneQuietNoteKeepsWhatWasTypedAndResumesByItself)
{
    TForm1& a = alice->form();
    doubleClickOnline(a, 1);
    EXPECT_TRUE(label(a, "shareState")->isHidden());

    stopAnswering();
    field(a, "Edit1")->setText(QStringLiteral("are you there?"));
    ticks(*alice, 20);
    EXPECT_TRUE(alice->takeBoxes().empty()) << "no box for what the user did not start";
    EXPECT_FALSE(label(a, "shareState")->isHidden());
    EXPECT_TRUE(label(a, "shareState")->text().startsWith(QStringLiteral("The shared folder does not answer since ")))
        << label(a, "shareState")->text().toStdString();
    EXPECT_EQ(shownOnlineList(a), QStringList({"ALICE", "BOB"})) << "the list as last read";
    EXPECT_TRUE(a.signedIn());

    // What the user starts still gets its box, and the line stays for another try.
    click(button(a, "Send"));
    const auto boxes = alice->takeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // A send looks the peer up in the directory first: that is the file the share fails.
    EXPECT_EQ(boxes[0].text, cannotOpen(directoryFile()));
    EXPECT_EQ(field(a, "Edit1")->text(), "are you there?");

    // Back: the note goes, what waited arrives once, and the line goes out once.
    answerAgain();
    store::appendRecord(folder, 0, "BOB", "back", store::Wait::none());
    ticks(*alice, 2);
    EXPECT_TRUE(label(a, "shareState")->isHidden());
    EXPECT_EQ(transcriptOf(*alice, "BOB"), "|>-<|       |<->|BOB]\"back\"");
    click(button(a, "Send"));
    EXPECT_EQ(readBytes(inboxFile(1)), "ALICE\r\nare you there?\r\n");
    EXPECT_TRUE(field(a, "Edit1")->text().isEmpty());
    EXPECT_TRUE(alice->takeBoxes().empty());
}

}  // namespace
}  // namespace xuma::testing
