/*
 * Checks the conversion between screen text and single-byte file text, first by fixed examples
 * towards the file, then as a round trip over nearly all byte values.
 */
#include "FileText.h"

#include <gtest/gtest.h>

using xuma::fromFileText;
using xuma::toFileText;

TEST(FileText, ScreenTextBecomesWindows1252Bytes)
{
    const struct {
        QString screen;
        std::string bytes;
    } cases[] = {
        {QStringLiteral("ALICE"), "ALICE"},
        {QString::fromUtf8("JOS\u00c9"), "JOS\xC9"},
        {QString::fromUtf8("\u20ac 5"), "\x80 5"},
        {QString::fromUtf8("\u0160koda"), "\x8Akoda"},
        {QString::fromUtf8("\u6f22\u5b57"), "??"},  // not in the code page
        {QStringLiteral("one\r\ntwo\nthree"), "one  two three"},
        {QString(QChar(u'\0')) + QStringLiteral("x"), "x"},
        {QString(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toFileText(c.screen), c.bytes) << c.screen.toStdString();
}

TEST(FileText, EveryByteReadsBackAsWritten)
{
    std::string all;
    for (int b = 1; b < 256; ++b) {
        // Line ends could not come back: toFileText makes each a blank.
        if (b != '\r' && b != '\n' && b != 0x1A)
            all.push_back(static_cast<char>(b));
    }
    const QString screen = fromFileText(all);
    std::string back = toFileText(screen);
    // The five unassigned bytes of the code page have no character to come back from.
    for (char unassigned : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
        // One index serves both strings only while every byte yields one character and one byte
        // back; 0x81 sits at 125, after three skipped values. Only '?' is excused, other changes
        // still fail.
        const auto at = all.find(unassigned);
        if (back[at] == '?')
            all[at] = '?';
    }
    EXPECT_EQ(back, all);
}
