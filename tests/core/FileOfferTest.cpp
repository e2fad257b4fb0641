// The offer record, the names a received file may be saved under, the hand-over folder's form and
// expiry, and the mark of a line to everyone: what another copy, or anyone who writes the share,
// can put in front of the program.
#include "EveryoneLine.h"
#include "FileOffer.h"
#include "HandOverFolder.h"

#include "store/Payloads.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace xuma;

namespace {
// Sixty-four lower-case hex digits, the form of a SHA-256 in an offer. These tests only write and
// read text, so no file has to match it.
const QByteArray kHash = QByteArray(64, 'a');
const QString kHandOver = QStringLiteral("0123456789abcdef0123456789abcdef");

// The default size is chosen for its visible text: 2202009 / 1048576 is just under 2.1, which
// shows as "2.1 MB", the same words rawOffer writes.
std::string offerFor(const QString& name, std::uint64_t size = 2202009)
{
    return formatOffer({name, size, kHash, kHandOver});
}

// An offer as a hostile writer would put it, around the given parts.
std::string rawOffer(const std::string& name, const std::string& inside)
{
    // The visible size stays "2.1 MB" whatever size stands inside the brackets, so the cases below
    // can vary the record alone.
    return "sent you a file: " + name + ", 2.1 MB [xuma-file " + inside + "]";
}
// The three words of a record in their order: the hand-over name, the size in bytes, the hash. A
// fourth, "utf8:" and the escaped name, may follow.
const std::string kInside = "0123456789abcdef0123456789abcdef 2202009 " + std::string(64, 'a');
}  // namespace

TEST(FileOffer, ReadsAsAChatLineAndComesBackWhole)
{
    const std::string payload = offerFor(QStringLiteral("report.pdf"));
    // The text is spelled out in full because other copies read it: a change in wording, spacing
    // or word order fails here even if formatOffer and parseOffer still agree with each other.
    EXPECT_EQ(payload, "sent you a file: report.pdf, 2.1 MB [xuma-file " + kInside + "]");
    EXPECT_EQ(store::kindOf(payload), store::PayloadKind::Chat);
    EXPECT_FALSE(payload.starts_with("***"));
    EXPECT_EQ(parseOffer(payload), (FileOffer{QStringLiteral("report.pdf"), 2202009, kHash, kHandOver}));
}

// A name the code page lacks shows "?" to an older copy and comes whole to this one.
TEST(FileOffer, ANameOutsideTheCodePageComesWhole)
{
    // The fourth name holds both the ", " before the size and the opening of the tag, so a reader
    // that stops at the first of either would cut the name short. The last one has accents but
    // lies within the code page.
    const QString names[] = {QStringLiteral(u"Отчёт 2024.docx"), QStringLiteral(u"日本語.txt"),
                             QStringLiteral(u"smile \U0001F600.png"), QStringLiteral(u"a, b [xuma-file c].txt"),
                             QStringLiteral(u"café ü.txt")};
    for (const QString& name : names) {
        const std::string payload = offerFor(name, 5);
        const auto offer = parseOffer(payload);
        // Ends the test on a refused offer, since the next lines look inside it.
        ASSERT_TRUE(offer) << payload;
        EXPECT_EQ(offer->name, name);
        EXPECT_EQ(offer->size, 5u);
    }
    EXPECT_TRUE(
        offerFor(QStringLiteral(u"日本語.txt"), 5).starts_with("sent you a file: ???.txt, 5 bytes [xuma-file "));
    // The escaped name is added only when the visible one has lost something; é is in the code
    // page, so the visible name is enough.
    EXPECT_EQ(offerFor(QStringLiteral(u"café.txt")).find("utf8:"), std::string::npos);
}

// The sender's own conversation and history say what it did; the record keeps the receiver's words,
// and nothing that is not an offer is reworded.
TEST(FileOffer, TheSenderSeesItsOwnOfferInItsOwnWords)
{
    // The sender's line drops "you" and the whole bracketed record but keeps the name as the bytes
    // of the line: é is the single byte E9, and a name outside the code page keeps its question
    // marks. The last two payloads do not parse as offers, the broken one because its hash is
    // "zz", and must come back byte for byte.
    const struct {
        const char* why;
        std::string payload;
        std::string own;
    } cases[] = {
        {"an offer", offerFor(QStringLiteral("report.pdf")), "sent a file: report.pdf, 2.1 MB"},
        {"a name in the code page", offerFor(QStringLiteral(u"café.txt"), 5), "sent a file: caf\xE9.txt, 5 bytes"},
        {"a name outside it", offerFor(QStringLiteral(u"日本語.txt"), 5), "sent a file: ???.txt, 5 bytes"},
        {"a name that looks like the tag", offerFor(QStringLiteral(u"a, b [xuma-file c].txt"), 5),
         "sent a file: a, b [xuma-file c].txt, 5 bytes"},
        {"a plain line", "sent you a file: report.pdf", "sent you a file: report.pdf"},
        {"a broken offer", rawOffer("report.pdf", "0123456789abcdef0123456789abcdef 2202009 zz"),
         rawOffer("report.pdf", "0123456789abcdef0123456789abcdef 2202009 zz")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ownLineFor(c.payload), c.own) << c.why;
}

TEST(FileOffer, HostileOffersAreRefused)
{
    // Plain strings again, because rawOffer joins std::string while the constants above are Qt
    // types.
    const std::string hash(64, 'a');
    const std::string hand = "0123456789abcdef0123456789abcdef";
    // Most cases spoil one part of a record that is otherwise in order. The escapes decode to
    // "../../x", to a name with a line feed, and to C3 28, where 28 cannot continue the sequence
    // C3 opens. The path and the "~" hand-over names are 32 characters long, so a check of length
    // alone would let them pass. 99999999999999999999 does not fit in 64 bits, and 1099511627777
    // is 2^40 + 1, one byte over a terabyte. The control character's literal is split because
    // "\x01b" would read as one longer escape.
    const struct {
        const char* what;
        std::string payload;
    } cases[] = {
        {"a plain chat line", "sent you a file: report.pdf"},
        {"path in the name", rawOffer("../../etc/passwd", kInside)},
        {"Windows path", rawOffer("..\\..\\boot.ini", kInside)},
        {"drive", rawOffer("C:evil.exe", kInside)},
        {"dot dot", rawOffer("..", kInside)},
        {"empty name", rawOffer("", kInside)},
        {"control character", rawOffer("a\x01"
                                       "b.txt",
                                       kInside)},
        {"escaped path", rawOffer("x", kInside + " utf8:..%2F..%2Fx")},
        {"escaped control", rawOffer("x", kInside + " utf8:a%0Ab")},
        {"escaped bad UTF-8", rawOffer("x", kInside + " utf8:%C3%28")},
        {"broken escape", rawOffer("x", kInside + " utf8:ab%2")},
        {"not an escape", rawOffer("x", kInside + " utf8:a/b")},
        {"fifth word unknown", rawOffer("x", kInside + " name=x")},
        {"hand-over outside the folder", rawOffer("x", "../-1 5 " + hash)},
        {"hand-over a path", rawOffer("x", "../0123456789abcdef0123456789abc 5 " + hash)},
        {"hand-over an inbox", rawOffer("x", "0 5 " + hash)},
        {"hand-over in capitals", rawOffer("x", "0123456789ABCDEF0123456789ABCDEF 5 " + hash)},
        {"hand-over a temporary", rawOffer("x", "~0123456789abcdef0123456789abcde 5 " + hash)},
        {"negative size", rawOffer("x", hand + " -5 " + hash)},
        {"absurd size", rawOffer("x", hand + " 99999999999999999999 " + hash)},
        {"beyond a terabyte", rawOffer("x", hand + " 1099511627777 " + hash)},
        {"size with a leading zero", rawOffer("x", hand + " 05 " + hash)},
        {"short hash", rawOffer("x", hand + " 5 " + hash.substr(1))},
        {"hash not hex", rawOffer("x", hand + " 5 " + std::string(63, 'a') + "g")},
        {"too few words", rawOffer("x", hand + " 5")},
        {"too long a record", rawOffer(std::string(5000, 'a'), kInside)},
        {"name longer than a file system takes", rawOffer(std::string(300, 'a'), kInside)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(parseOffer(c.payload)) << c.what << ": " << c.payload;
    // The counterpart to the refusals: the same name, hand-over name and hash pass with size 0. It
    // also shows that the visible "2.1 MB" is not held against the size in the record.
    EXPECT_TRUE(parseOffer(rawOffer("x", hand + " 0 " + hash))) << "an empty file is a file";
}

// Whatever an offer names, the file is saved under a name that is one plain file of the chosen
// folder on Windows and on Linux, and does not pass for another kind of file.
TEST(FileOffer, SavedUnderASafeName)
{
    // The results combine several rules. "../../x" becomes ".._.._x" once the slashes are
    // replaced, then its leading dot turns into "_", giving "_._.._x". Dots and spaces at the end
    // are dropped, and a name with nothing left becomes "file". Device names count by the part
    // before the dot, even with a space after it, so "nul .txt" is marked and "console.txt" is
    // not. U+202E would make "fdp.exe" read backwards, as if it ended in "pdf". A long name is cut
    // to 200 characters with its ending kept: 196 and ".pdf".
    const struct {
        QString offered;
        QString saved;
    } cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("CON"), QStringLiteral("_CON")},
        {QStringLiteral("con.txt"), QStringLiteral("_con.txt")},
        {QStringLiteral("Lpt1.log"), QStringLiteral("_Lpt1.log")},
        {QStringLiteral(u"COM\u00B9"), QStringLiteral(u"_COM\u00B9")},
        {QStringLiteral("nul .txt"), QStringLiteral("_nul .txt")},
        {QStringLiteral("console.txt"), QStringLiteral("console.txt")},
        {QStringLiteral("a<b>c:d\"e|f?g*h.txt"), QStringLiteral("a_b_c_d_e_f_g_h.txt")},
        {QStringLiteral("../../x"), QStringLiteral("_._.._x")},
        {QStringLiteral("evil.exe. . "), QStringLiteral("evil.exe")},
        {QStringLiteral(".bashrc"), QStringLiteral("_bashrc")},
        {QStringLiteral(u"invoice\u202Efdp.exe"), QStringLiteral("invoice_fdp.exe")},
        {QStringLiteral("tab\there"), QStringLiteral("tab_here")},
        {QStringLiteral(" . "), QStringLiteral("file")},
        {QString(), QStringLiteral("file")},
        {QString(300, u'a') + QStringLiteral(".pdf"), QString(196, u'a') + QStringLiteral(".pdf")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeSaveName(c.offered), c.saved) << c.offered.toStdString();
    // A character outside the basic plane is never cut in two.
    QString smiles;
    // Each of these characters takes two QChars, so the name is 300 long and has to be cut.
    for (int i = 0; i < 150; ++i)
        smiles += QStringLiteral(u"\U0001F600");
    // A high surrogate at the end would be the first half of a pair whose second half was cut
    // away.
    EXPECT_FALSE(safeSaveName(smiles).back().isHighSurrogate());
}

// The sender's own name for a file always makes an offer that this program takes.
TEST(FileOffer, AnHonestOfferIsNeverRefused)
{
    // The colon, the backslash, "..", a control character and excessive length are all things
    // parseOffer refuses when they arrive in a raw offer.
    const QString names[] = {QStringLiteral("a:b\\c.txt"), QStringLiteral("CON"), QStringLiteral(".."),
                             QString(400, u'x'), QStringLiteral("tab\t.txt")};
    // offerName has to make the name acceptable before formatOffer writes it; otherwise the
    // receiver would see a plain chat line in place of the offer.
    for (const QString& name : names)
        EXPECT_TRUE(parseOffer(formatOffer({offerName(name), 1, kHash, kHandOver}))) << name.toStdString();
}

TEST(FileOffer, SizeReadsAsAPersonReadsIt)
{
    // Units go by 1024: 1023 still reads in bytes, 1536 / 1024 gives 1.5 KB, and 2^30 moves on to
    // "1.0 GB" instead of "1024.0 MB".
    EXPECT_EQ(sizeText(0), QStringLiteral("0 bytes"));
    EXPECT_EQ(sizeText(1023), QStringLiteral("1023 bytes"));
    EXPECT_EQ(sizeText(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(sizeText(2202009), QStringLiteral("2.1 MB"));
    EXPECT_EQ(sizeText(1ull << 30), QStringLiteral("1.0 GB"));
}

TEST(HandOverFolder, NamesOfTheForm)
{
    // Two names made in a row must differ, or one sender's file could take the place of another's.
    const QString fresh = handOver::newName();
    EXPECT_TRUE(handOver::isName(fresh));
    EXPECT_NE(fresh, handOver::newName());
    EXPECT_TRUE(handOver::isTemporary(handOver::temporaryFor(fresh)));
    // Near misses of both forms: the right length with a dot as the last character, an added
    // ending, capitals, a second "~". "-1" is the user directory and plain numbers are inboxes in
    // the data folder, which must never be taken for hand-over files.
    for (const char* other :
         {"-1", "0", "12", "~", "0123456789abcdef0123456789abcde.", "0123456789abcdef0123456789abcdef.txt",
          "0123456789ABCDEF0123456789ABCDEF", "notes.txt", "~~0123456789abcdef0123456789abcdef"}) {
        EXPECT_FALSE(handOver::isName(QString::fromLatin1(other))) << other;
        EXPECT_FALSE(handOver::isTemporary(QString::fromLatin1(other))) << other;
    }
}

TEST(HandOverFolder, ExpiryTakesOnlyOldFilesOfTheForm)
{
    // A fixed time passed in as the present, so the ages below do not depend on the clock.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const QString name = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Ages stand an hour to either side of each limit: seven days for a finished file (167 and 169
    // hours) and one day for a temporary (23 and 25). Names of neither form stay at any age.
    const struct {
        QString file;
        qint64 ageHours;
        bool expired;
    } cases[] = {
        {name, 7 * 24 - 1, false},
        {name, 7 * 24 + 1, true},
        {handOver::temporaryFor(name), 23, false},
        {handOver::temporaryFor(name), 25, true},
        {QStringLiteral("notes"), 1000, false},
        {QStringLiteral("0"), 1000, false},
        {QStringLiteral("-1"), 1000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handOver::expired(c.file, now.addSecs(-c.ageHours * 3600), now), c.expired)
            << c.file.toStdString() << " " << c.ageHours;
}

TEST(HandOverFolder, SignInRemovesExpiredFilesWithinItsBound)
{
    QTemporaryDir data;
    const QString folder = handOver::folderIn(data.path());
    ASSERT_TRUE(QDir().mkpath(folder));
    // Eight days, one more than a finished file is kept.
    const QDateTime old = QDateTime::currentDateTime().addDays(-8);
    // The flush must come before the time is set: bytes still in the buffer would be written on
    // close and make the file new again. A failed ASSERT leaves only this lambda, not the test.
    auto make = [&](const QString& file, const QDateTime& when) {
        QFile f(folder + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    };
    for (int i = 0; i < 10; ++i)
        make(handOver::newName(), old);
    // The two files that must stay, each for one reason: this one has the form but is new, the
    // other is old but lacks the form.
    const QString fresh = handOver::newName();
    make(fresh, QDateTime::currentDateTime());
    make(QStringLiteral("keep me"), old);
    // With a bound of 4, at least six of the ten old files are left for the next call.
    EXPECT_LE(handOver::removeExpired(data.path(), QDateTime::currentDateTime(), 4), 4)
        << "no more entries looked at than allowed";
    // Without a bound given, the default must be enough to clear what the first call left.
    handOver::removeExpired(data.path(), QDateTime::currentDateTime());
    // entryList sorts by name, so the hex name, which starts with a digit or a to f, comes before
    // "keep me".
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{fresh, QStringLiteral("keep me")}));
    // A folder that is not there counts as nothing removed, not as an error.
    EXPECT_EQ(handOver::removeExpired(QStringLiteral("/nonexistent/place"), QDateTime::currentDateTime()), 0);
}

TEST(EveryoneLine, MarkedInPlainText)
{
    const std::string payload = markedForEveryone("lunch at noon");
    EXPECT_EQ(payload, "(to everyone) lunch at noon");
    EXPECT_EQ(store::kindOf(payload), store::PayloadKind::Chat);
    // The mark is taken off again on reading; a line without it yields no value, which is how the
    // two are told apart.
    EXPECT_EQ(everyoneLine(payload), "lunch at noon");
    EXPECT_FALSE(everyoneLine("lunch at noon"));
    // The game's sentences to everyone are only lines.
    EXPECT_EQ(store::kindOf(markedForEveryone(store::kRefusal)), store::PayloadKind::Chat);
    // Behind the mark the payload no longer begins as a game sentence, so it can start or end
    // nothing.
    EXPECT_EQ(store::kindOf(markedForEveryone("=1")), store::PayloadKind::Chat);
    // Names compare without regard to letter case: both spellings of the sender go, the empty name
    // goes, and "BOB" is a repeat of "bob". The first spelling and the order are kept.
    EXPECT_EQ(everyoneBut({"ALICE", "", "bob", "Alice", "BOB", "carol"}, "alice"),
              (std::vector<std::string>{"bob", "carol"}));
}
