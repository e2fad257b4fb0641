// The conversation view holds a very long line as several paragraphs: what it shows, reads back
// and copies must still be the text it was given.
#include "ConversationView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace xuma::testing {
namespace {

constexpr qsizetype kParagraph = limits::kParagraphChars;

// Entries as a transcript has them, up to the size.
QString entries(qsizetype size)
{
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("       |<->|BOB]\"line %1\"").arg(i);
    return text;
}

QString copied(ConversationView& view, int from, int to)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    view.copy();
    return QApplication::clipboard()->text();
}

TEST(ConversationView, GivesBackAndCopiesTheTextItWasGiven)
{
    struct Case {
        const char* what;
        QString text;
        int paragraphs;  // at least, as held
    };
    const QString longLine = entries(3 * kParagraph);
    const Case cases[] = {
        {"short transcript and its break", entries(100) + "\n", 2},
        {"exactly one paragraph long", QString(kParagraph, u'x'), 1},
        {"long transcript and its break", longLine + "\n", 4},
        {"long lines between short ones", "a\n" + longLine + "\nb\n" + longLine, 8},
        {"long line without a blank", QString(3 * kParagraph, u'y') + "\nz", 4},
        {"blanks only", QString(2 * kParagraph, u' '), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConversationView view;
        view.setWholeText(c.text);
        EXPECT_GE(view.document()->blockCount(), c.paragraphs);
        EXPECT_TRUE(view.wholeText() == c.text);
        EXPECT_TRUE(copied(view, 0, view.document()->characterCount() - 1) == c.text);
        // Every paragraph but a line's last stays within its size and ends behind a blank, or
        // is cut at its size where no blank comes soon.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.userState() == 1) {
                const bool behindBlank = block.text().endsWith(u' ') && !block.next().text().startsWith(u' ');
                EXPECT_TRUE(behindBlank || block.text().size() == kParagraph);
                EXPECT_LE(block.text().size(), kParagraph + 64);
            }
        }
    }
}

TEST(ConversationView, ASelectionAcrossACutCopiesTheTextUnbroken)
{
    const QString text = entries(2 * kParagraph) + "\nBOB] \"hi\"";
    ConversationView view;
    view.setWholeText(text);
    const QTextBlock first = view.document()->begin();
    ASSERT_EQ(first.userState(), 1);
    const int cut = first.position() + first.length() - 1;
    // Held positions past the cut are one further on than in the text.
    EXPECT_TRUE(copied(view, cut - 10, cut + 11) == text.mid(cut - 10, 20));
    EXPECT_TRUE(copied(view, cut - 10, cut) == text.mid(cut - 10, 10));
    EXPECT_TRUE(copied(view, cut + 1, cut + 6) == text.mid(cut, 5));

    // A line added at the end is a line of its own; the long one stays whole.
    view.appendPlainText("ALICE] \"yo\"");
    EXPECT_TRUE(view.wholeText() == text + "\nALICE] \"yo\"");
}

TEST(ConversationView, ALongLineAddedAtTheEndIsHeldAsParagraphsAndGivenBackWhole)
{
    ConversationView view;
    view.setWholeText("BOB] \"hi\"");
    const QString longLine = entries(3 * kParagraph);
    view.addLines({longLine, "BOB] \"after\""});
    EXPECT_GE(view.document()->blockCount(), 5);
    EXPECT_TRUE(view.wholeText() == "BOB] \"hi\"\n" + longLine + "\nBOB] \"after\"");
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        EXPECT_LE(block.text().size(), kParagraph + 1024);
}

// A reader at the end sees new lines come; one who scrolled up to read stays where they are.
TEST(ConversationView, NewLinesAreFollowedOnlyFromTheEnd)
{
    ConversationView view;
    view.resize(378, 105);
    view.show();
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("BOB] \"line %1\"").arg(i);
    view.setWholeText(lines.join(u'\n') + "\n");
    QScrollBar& bar = *view.verticalScrollBar();
    ASSERT_GT(bar.maximum(), 0);
    EXPECT_EQ(bar.value(), bar.maximum());  // a conversation opens at its newest line
    view.addLines({"BOB] \"new\""});
    EXPECT_EQ(bar.value(), bar.maximum());
    bar.setValue(10);
    view.addLines({"BOB] \"newer\""});
    EXPECT_EQ(bar.value(), 10);
    EXPECT_GT(bar.maximum(), 10);
}

// Under a flood the oldest paragraphs go; one line with the cut mark stands at the top.
TEST(ConversationView, KeepsItsNewestLinesWithinItsBound)
{
    ConversationView view;
    const QString mark = QStringLiteral("[\u2026]");
    QString newest;
    for (int round = 0; round < 12; ++round) {
        QStringList lines;
        for (int i = 0; i < 1000; ++i)
            lines << QStringLiteral("BOB] \"%1 %2\"").arg(round * 1000 + i).arg(QString(1000, u'z'));
        newest = lines.last();
        view.addLines(lines);
        EXPECT_LE(view.document()->characterCount(), limits::kViewChars);
    }
    const QString text = view.wholeText();
    EXPECT_TRUE(text.startsWith(mark + "\nBOB] \""));
    EXPECT_EQ(text.count(mark), 1);
    EXPECT_TRUE(text.endsWith("\n" + newest));
}

}  // namespace
}  // namespace xuma::testing
