// The line and name rules, which every instance on a share must apply alike.
#include "StoreTest.h"

#include "store/Lines.h"
#include "store/Names.h"

namespace xuma::store::test {
namespace {

// Returns the 128 bytes 0x80 to 0xFF in order, so the tests below can show that text outside ASCII
// passes through unaltered.
std::string allHighBytes()
{
    std::string text;
    // The counter is an int because a char could not count past 0xFF: an unsigned one would wrap
    // to 0 and the loop would never end.
    for (int c = 0x80; c <= 0xFF; ++c)
        text += static_cast<char>(c);
    return text;
}

TEST(ParseLines, ReadsEveryKindOfBreak)
{
    struct Case {
        const char* what;
        std::string text;
        Lines expected;
    };
    const std::string high = allHighBytes();
    // Cases with a NUL inside go through bytes(), since a std::string made from a plain literal
    // stops at the first NUL. A break ends a line rather than separating two, so "A\r\n\r\n" gives
    // "A" and one empty line, not two.
    const Case cases[] = {
        {"empty file", "", {}},
        {"CR LF lines", "ALICE\r\nBOB\r\n", {"ALICE", "BOB"}},
        {"trailing empty line", "A\r\n\r\n", {"A", ""}},
        {"no final break", "ALICE\r\nBOB", {"ALICE", "BOB"}},
        {"only a break", "\r\n", {""}},
        {"lone LF", "A\nB\n", {"A", "B"}},
        {"lone CR", "A\rB\r", {"A", "B"}},
        {"CR before CR LF", "A\r\r\nB", {"A", "", "B"}},
        {"LF CR is two breaks", "A\n\rB", {"A", "", "B"}},
        {"mixed breaks", "A\r\nB\nC\rD", {"A", "B", "C", "D"}},
        {"NUL ends the text", bytes("AB\0CD\r\n"), {"AB"}},
        {"NUL first", bytes("\0ABC\r\n"), {}},
        {"NUL after a break", bytes("A\r\nB\0\r\nC"), {"A", "B"}},
        {"CR split from LF by NUL", bytes("A\r\0\nB"), {"A"}},
        {"high bytes kept", high + "\r\n", {high}},
        {"control bytes kept", "\t\x1A\x7F\r\n", {"\t\x1A\x7F"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseLines(c.text), c.expected) << c.what;
}

TEST(ParseLines, AcceptsVeryLongLines)
{
    // 1 << 20 is 1,048,576 characters; the line is read once ended by LF and once by the end of
    // the text.
    const std::string longLine(1 << 20, 'x');
    const std::string text = "A\r\n" + longLine + "\n" + longLine;
    EXPECT_EQ(parseLines(text), (Lines{"A", longLine, longLine}));
}

TEST(FormatLines, EndsEveryLineInCrLf)
{
    EXPECT_EQ(formatLines({}), "");
    EXPECT_EQ(formatLines({""}), "\r\n");
    EXPECT_EQ(formatLines({"ALICE", "", "BOB"}), "ALICE\r\n\r\nBOB\r\n");
}

TEST(FormatLines, IsReadBackUnchanged)
{
    // An empty list formats to "" and a single empty line to "\r\n", so the two stay distinct when
    // read back. No sample holds CR, LF or NUL, which would not survive the round trip.
    const Lines samples[] = {{}, {""}, {"", ""}, {"ALICE", "", "BOB", ""}, {allHighBytes(), " x "}};
    for (const auto& lines : samples)
        EXPECT_EQ(parseLines(formatLines(lines)), lines);
}

TEST(CleanLine, KeepsTextOnOneLine)
{
    // Each CR or LF becomes one space, so CR LF leaves two, while a NUL is dropped without a
    // space.
    const std::pair<std::string, std::string> cases[] = {
        {"hello", "hello"}, {"a\rb\nc\r\nd", "a b c  d"},     {bytes("x\0y\0"), "xy"},
        {"", ""},           {allHighBytes(), allHighBytes()},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(cleanLine(in), out) << in;
}

TEST(EndsWithLineBreak, NeedsNoBreakBeforeAnAppend)
{
    // Empty text counts as ended: a first line appended to it needs no break before it.
    EXPECT_TRUE(endsWithLineBreak(""));
    EXPECT_TRUE(endsWithLineBreak("A\r\n"));
    EXPECT_TRUE(endsWithLineBreak("A\r"));
    EXPECT_TRUE(endsWithLineBreak("A\n"));
    EXPECT_FALSE(endsWithLineBreak("A"));
    EXPECT_FALSE(endsWithLineBreak("A\r\n "));
}

TEST(SameName, IgnoresCaseOfWindows1252Letters)
{
    struct Case {
        std::string a, b;
        bool same;
    };
    // Letter pairs do not share one distance: 0xE0 and 0xC0 differ by 0x20, 0x9A and 0x8A by 0x10,
    // 0xFF and 0x9F by 0x60.
    const Case cases[] = {
        {"bob", "BOB", true},
        {"Alice", "ALICE", true},
        {"", "", true},
        {"ALICE", "ALICE ", false},
        {"ALICE", "ALICF", false},
        {"[", "{", false},  // differ by 0x20 but are not letters
        {"@", "`", false},
        {"\xE0\xE9\xFE", "\xC0\xC9\xDE", true},  // a grave, e acute, thorn
        {"\xF7", "\xD7", false},                 // division and multiplication signs
        {"\x9A", "\x8A", true},                  // s caron
        {"\x9C", "\x8C", true},                  // oe
        {"\x9E", "\x8E", true},                  // z caron
        {"\xFF", "\x9F", true},                  // y diaeresis
        {"\xDF", "\xFF", false},                 // sharp s has no capital here
        {"\xB5", "\x95", false},                 // micro sign is no letter pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameName(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(sameName(c.b, c.a), c.same) << c.b << " / " << c.a;
        // Keys must be equal exactly when sameName says so, or a lookup by key and a direct
        // comparison would disagree.
        EXPECT_EQ(nameKey(c.a) == nameKey(c.b), c.same) << "keys of " << c.a << " / " << c.b;
    }
}

TEST(FindName, TakesTheFirstMatchFromTheTop)
{
    const Lines directory{"ALICE", "", "BOB", "bob", ""};
    EXPECT_EQ(findName(directory, "Bob"), 2);
    EXPECT_EQ(findName(directory, "alice"), 0);
    // An empty name matches the first blank line, so a caller gets -1 for it only when no line is
    // blank.
    EXPECT_EQ(findName(directory, ""), 1);
    EXPECT_EQ(findName(directory, "CAROL"), -1);
    EXPECT_EQ(findName({}, ""), -1);
}

}  // namespace
}  // namespace xuma::store::test
