// The conversation view holds a very long line as several paragraphs: what it shows, reads back
// and copies must still be the text it was given.
#include "ConversationView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace xuma::testing {
namespace {

constexpr qsizetype kParagraph = ConversationView::kParagraphChars;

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
        {"long line without a blank", QString(2 * kParagraph, u'y') + "\nz", 2},
        {"blanks only", QString(2 * kParagraph, u' '), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConversationView view;
        view.setWholeText(c.text);
        EXPECT_GE(view.document()->blockCount(), c.paragraphs);
        EXPECT_TRUE(view.wholeText() == c.text);
        EXPECT_TRUE(copied(view, 0, view.document()->characterCount() - 1) == c.text);
        // Every paragraph but a line's last stays within its size and ends behind a blank.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.userState() == 1) {
                EXPECT_TRUE(block.text().endsWith(u' '));
                EXPECT_FALSE(block.next().text().startsWith(u' '));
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

} // namespace
} // namespace xuma::testing
