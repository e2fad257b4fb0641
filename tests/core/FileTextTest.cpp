#include "FileText.h"
#include "TempFolder.h"
#include "store/DataFolder.h"
#include "store/LineFile.h"
#include "store/StoreError.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

using xuma::asOneLine;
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
        // Every character of 0x80-0x9F, where the code page is not Latin-1 (81, 8D, 8F, 90 and
        // 9D are unused). The Windows build's Qt knows no Windows-1252 (it has no ICU): there
        // this checks the program's own table, and so the reading too, which goes by that table.
        {QString::fromUtf8("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"),
         "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"},
        {QString::fromUtf8("\u00df\u00ff"), "\xDF\xFF"},  // Latin-1 above: not \x9F
        {QStringLiteral("one\r\ntwo\nthree\rfour\n\nfive"), "one two three four  five"},
        {QString(QChar(u'\0')) + QStringLiteral("x"), "x"},
        {QString(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toFileText(c.screen), c.bytes) << c.screen.toStdString();
        // A field shows the text as it goes out.
        EXPECT_EQ(toFileText(asOneLine(c.screen)), c.bytes) << c.screen.toStdString();
        EXPECT_FALSE(asOneLine(c.screen).contains(u'\n') || asOneLine(c.screen).contains(u'\r'));
    }
}

// What the message and name fields mark before anything goes out: exactly what toFileText turns
// into "?", one stretch per "?".
TEST(FileText, TheCharactersThatWouldGoOutAsQuestionMarksAreFound)
{
    using xuma::TextRange;
    const struct {
        QString text;
        std::vector<TextRange> outside;
    } cases[] = {
        {QString::fromUtf8("JOS\u00c9 \u20ac \u0160 ?"), {}},
        {QString::fromUtf8("\u0416\u0443\u043a \U0001F600!"), {{0, 1}, {1, 1}, {2, 1}, {4, 2}}},
        {QString::fromUtf8("a\u00df\u6f22"), {{2, 1}}},
        {QString(QChar(0xD800)) + QStringLiteral("x"), {{0, 1}}},  // a lone half of a pair
        {QString(), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xuma::outsideFileCodePage(c.text), c.outside) << c.text.toStdString();
        const std::string bytes = toFileText(c.text);
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '?') - c.text.count(QLatin1Char('?')),
                  static_cast<std::ptrdiff_t>(c.outside.size()))
            << c.text.toStdString();
    }
}

TEST(FileText, EveryByteReadsBackAsWritten)
{
    std::string all;
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n' && b != 0x1A)
            all.push_back(static_cast<char>(b));
    }
    const QString screen = fromFileText(all);
    std::string back = toFileText(screen);
    // The five unassigned bytes of the code page have no character to come back from.
    for (char unassigned : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
        const auto at = all.find(unassigned);
        if (back[at] == '?')
            all[at] = '?';
    }
    EXPECT_EQ(back, all);
}

TEST(FileText, ADataFolderNamedInAnyScriptIsFoundAndShownInErrors)
{
    xuma::testing::TempFolder temp;
    const QString folder = QString::fromStdString(temp.path()) + QString::fromUtf8("\u0447\u0430\u0442/data/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string bytes = xuma::toPathBytes(folder);
    xuma::store::writeLines(xuma::store::userDirectoryPath(bytes), {"ALICE"}, xuma::store::Wait::none());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("-1")));
    EXPECT_EQ(xuma::fromPathBytes(bytes), folder);
    try {
        xuma::store::readLines(xuma::store::inboxPath(bytes, 5), xuma::store::Wait::none());
        ADD_FAILURE() << "a missing inbox was read";
    } catch (const xuma::store::StoreError& e) {
        EXPECT_EQ(xuma::fromPathBytes(e.what()), QStringLiteral("Cannot open file ") + folder + QStringLiteral("5"));
    }
}
