// What a broken or hostile writer of the share can put in an inbox: floods, overlong lines and
// names, an inbox above the size limit. The window takes it a slice at a time in file order,
// shows what no copy sends cut and marked, and reports a lasting fault once.
#include "SharedFolder.h"
#include "ConversationView.h"
#include "MessageBoxes.h"
#include "NumberedLines.h"
#include "Tray.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/LockedFile.h"
#include "store/Payloads.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>
#include <QWindow>

#include <filesystem>
#include <string>
#include <vector>

namespace xuma::testing {
namespace {

constexpr int kPatienceMs = 20000;
constexpr std::size_t kSlice = limits::kSliceRecords;

class HostilePeer : public AliceAndBobTest {
protected:
    void SetUp() override
    {
        AliceAndBobTest::SetUp();
        doubleClickOnline(alice->form(), 1);  // BOB's conversation is the current one
    }
    bool handedOver()
    {
        return QTest::qWaitFor([&] { return !alice->messenger().inbound().busy(); }, kPatienceMs);
    }
    QString view() { return control<ConversationView>(alice->form(), "Memo1")->wholeText(); }
};

// The slices' rules are Inbound's (tests/core); here a drain of several slices reaches the list
// and the view whole and in file order.
TEST_F(HostilePeer, ADrainIsHandedOverInSlicesInFileOrderAndNothingIsLost)
{
    const std::size_t count = 2 * kSlice + 1;
    std::size_t dispatched = 0;
    QObject::connect(&alice->messenger().inbound(), &Inbound::recordsArrived,
                     [&](const std::vector<ReceivedLine>& slice) { dispatched += slice.size(); });
    writeBytes(inboxFile(0), numberedRecords(0, count));
    alice->form().TimerTimer();
    EXPECT_EQ(dispatched, kSlice) << "only the first slice is taken at once";
    ASSERT_TRUE(handedOver());
    EXPECT_EQ(dispatched, count);

    std::vector<std::size_t> fromBob, fromCarol;
    for (std::size_t next = 0; next < count; ++next)
        (next % 3 ? fromBob : fromCarol).push_back(next);
    EXPECT_EQ(numbersIn(transcriptOf(*alice, "BOB")), fromBob);
    EXPECT_EQ(numbersIn(transcriptOf(*alice, "CAROL")), fromCarol);
    EXPECT_EQ(numbersIn(view().toStdString()), fromBob);
    EXPECT_EQ(listBox(alice->form(), "ListBox1")->count(), 2);
    EXPECT_EQ(readBytes(inboxFile(0)), "");
    EXPECT_TRUE(alice->takeBoxes().empty());
}

TEST_F(HostilePeer, WhatNoCopySendsIsShownCutWithAMark)
{
    // A line longer than a message field takes, from the current peer.
    writeBytes(inboxFile(0), "BOB\r\n" + std::string(1 << 20, 'x') + "\r\n");
    alice->form().TimerTimer();
    ASSERT_TRUE(handedOver());
    const std::string cut = std::string(store::kLongestPayload, 'x') + "[\x85]";
    EXPECT_EQ(transcriptOf(*alice, "BOB"), "|>-<|       |<->|BOB]\"" + cut + "\"");
    EXPECT_TRUE(view().endsWith(QString(store::kLongestPayload, u'x') + QStringLiteral("[\u2026]\"")));

    // Names longer than the list shows: cut there, but told apart and found by the whole name.
    const std::string longName(5000, 'N');
    writeBytes(inboxFile(0), longName + "A\r\none\r\n" + longName + "B\r\ntwo\r\n" + longName + "a\r\nthree\r\n");
    alice->form().TimerTimer();
    ASSERT_TRUE(handedOver());
    QListWidget& list = *listBox(alice->form(), "ListBox1");
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(1)->text(), QString(limits::kShownNameLength, u'N') + QChar(0x2026));
    EXPECT_EQ(list.item(2)->text(), list.item(1)->text());
    EXPECT_EQ(transcriptOf(*alice, longName + "A"),
              "|<->|" + longName + "A]\"one\"       |<->|" + longName + "a]\"three\"");
    EXPECT_EQ(transcriptOf(*alice, longName + "B"), "|<->|" + longName + "B]\"two\"");
    EXPECT_TRUE(alice->takeBoxes().empty());
}

// What a reader sees of a text in a control that takes it as markup where it looks like some.
QString shownText(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// A menu item's text as the menu draws it: "&&" is one "&", a single "&" marks the next letter.
QString shownMenuText(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// Anyone who writes the share can put any name on a record: each surface shows it as typed, and
// a picture named in it is never loaded.
TEST_F(HostilePeer, NamesWithMarkupShowAsTypedOnEverySurface)
{
    const QString names[] = {QStringLiteral("<img src=\"/dev/zero\">"), QStringLiteral("<b>BOLD</b><i>EVE</i>"),
                             QStringLiteral("&amp;"), QStringLiteral("A [*] B")};
    TForm1& form = alice->form();
    auto* banner = control<QLabel>(form, "labelinvit");
    auto* menuHeader = form.findChild<QAction*>(QStringLiteral("hoho1"));
    ASSERT_NE(menuHeader, nullptr);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        radioButton(form, "gameOn")->setChecked(true);
        writeBytes(inboxFile(0), name.toStdString() + "\r\n" + std::string(store::kInvitation) + "\r\n");
        form.TimerTimer();
        ASSERT_TRUE(handedOver());
        const auto conversation = alice->messenger().conversations().find(name.toStdString());
        ASSERT_TRUE(conversation.has_value());
        listBox(form, "ListBox1")->setCurrentRow(static_cast<int>(*conversation));
        form.TimerTimer();  // the menu's header names the conversation selected

        EXPECT_EQ(shownText(banner->text(), banner->textFormat()), name + QStringLiteral(" invited you to play game."));
        EXPECT_EQ(shownMenuText(menuHeader->text()), name + QStringLiteral(" menu:"));
        const Tray& tray = alice->instance->tray();
        ASSERT_TRUE(tray.toolTip().endsWith(name)) << tray.toolTip().toStdString();
#ifndef Q_OS_WIN  // Windows shows the tray's tooltip as plain text by itself
        EXPECT_EQ(shownText(alice->instance->tray().icon().toolTip(), Qt::AutoText), tray.toolTip());
#endif
        const auto box = MessageBoxDialogs::box(nullptr, QMessageBox::Critical, name, name, QMessageBox::Ok);
        EXPECT_EQ(shownText(box->text(), box->textFormat()), name);
        box->winId();
        EXPECT_EQ(box->windowHandle()->title(), name);

        click(button(form, "Button4"));  // rejected: the banner goes for the next name
        alice->takeBoxes();
    }
}

// An inbox above the size limit is reported once until someone changes it (Inbound's rule, in
// tests/core); those who write to it are told at every try.
TEST_F(HostilePeer, AnOwnInboxAboveTheLimitIsReportedOnceUntilItChanges)
{
    std::filesystem::resize_file(inboxFile(0), store::kMaxFileBytes + 1);
    for (int tick = 0; tick < 3; ++tick)
        alice->form().TimerTimer();
    const auto boxes = alice->takeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, cannotOpen(inboxFile(0)));
    // Those who write to it are still told, at every try.
    doubleClickOnline(bob->form(), 0);
    for (int send = 0; send < 2; ++send) {
        click(button(bob->form(), "Send"));
        const auto boxes = bob->takeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, cannotOpen(inboxFile(0)));
    }
}

}  // namespace
}  // namespace xuma::testing
