// The history's file: lines kept and read back per conversation, inboxes kept before the cut,
// search, two copies writing at once, the schema version, and files that cannot be used.
#include "HistoryStore.h"

#include "../support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <gtest/gtest.h>

#include <initializer_list>
#include <thread>

namespace xuma {
namespace {

using testing::TempFolder;
using Kind = HistoryLine::Kind;

HistoryLine line(const char* own, const char* peer, Kind kind, const QString& text, qint64 at = 1000)
{
    return {0, at, QString::fromLatin1(own), QString::fromLatin1(peer), kind, text};
}

QStringList textsOf(const std::vector<HistoryLine>& lines)
{
    QStringList texts;
    for (const HistoryLine& l : lines)
        texts << l.text;
    return texts;
}

class HistoryStoreTest : public ::testing::Test {
protected:
    QString path() const { return QString::fromStdString(folder.path()) + QStringLiteral("history/history.sqlite"); }
    void appendTexts(HistoryStore& store, const char* own, const char* peer, int from, int count)
    {
        std::vector<HistoryLine> lines;
        for (int i = from; i < from + count; ++i)
            lines.push_back(line(own, peer, i % 2 ? Kind::Sent : Kind::Received, QString::number(i)));
        store.append(lines);
    }

    TempFolder folder;
};

TEST_F(HistoryStoreTest, ReadsBackOneConversationInStepsOldestFirstAndApartFromOtherNames)
{
    HistoryStore store(path());
    appendTexts(store, "ANI", "BUDI", 0, 5);
    appendTexts(store, "ANI", "CICI", 100, 3);   // another peer
    appendTexts(store, "DEDE", "BUDI", 200, 3);  // another own name, same user
    appendTexts(store, "ani", "budi", 5, 5);     // names compare without regard to case

    QStringList read;
    qint64 before = store.lastId() + 1;
    for (std::vector<HistoryLine> step;
         !(step = store.before(QStringLiteral("Ani"), QStringLiteral("Budi"), before, 3)).empty();) {
        read = textsOf(step) + read;
        before = step.front().id;
    }
    EXPECT_EQ(read, QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    const auto kept = store.between(QStringLiteral("ANI"), QStringLiteral("BUDI"), 0, store.lastId(), 100);
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_EQ(kept[0].kind, Kind::Received);
    EXPECT_EQ(kept[1].kind, Kind::Sent);
    EXPECT_EQ(kept[0].at, 1000);
}

TEST_F(HistoryStoreTest, KeptInboxBecomesItsChatLinesInFileOrder)
{
    HistoryStore store(path());
    // Two chat lines, a duel record, and a record cut off by a sender that died mid-write.
    const std::string inbox = "BUDI\r\nhalo \xe9t\xe9\r\nBUDI\r\n=A\r\nCICI\r\nyo\r\nBUDI\r\ncut";
    store.keepInbox(QStringLiteral("ANI"), 5000, inbox);
    EXPECT_TRUE(store.before(QStringLiteral("ANI"), QStringLiteral("BUDI"), 1000, 10).empty());
    store.expandKept();
    const auto budi = store.before(QStringLiteral("ANI"), QStringLiteral("BUDI"), store.lastId() + 1, 10);
    ASSERT_EQ(textsOf(budi), QStringList({QString::fromUtf8("halo été")}));
    EXPECT_EQ(budi[0].kind, Kind::Received);
    EXPECT_EQ(budi[0].at, 5000);
    EXPECT_EQ(textsOf(store.before(QStringLiteral("ANI"), QStringLiteral("CICI"), store.lastId() + 1, 10)),
              QStringList({"yo"}));
    store.expandKept();  // nothing twice
    EXPECT_EQ(store.between(QStringLiteral("ANI"), QStringLiteral("BUDI"), 0, store.lastId(), 10).size(), 1u);
}

// A close gives back to the own inbox what the window was not shown yet, kept already: the next
// drain, in this run or the next, keeps only what landed behind them. Once: an inbox that does
// not begin with them (someone else took them) is kept whole, and so is every later one.
TEST_F(HistoryStoreTest, RecordsGivenBackAreKeptOnceWhenTakenAgain)
{
    const QString ani = QStringLiteral("ANI");
    auto texts = [&](HistoryStore& store) {
        store.expandKept();
        return textsOf(store.between(ani, QStringLiteral("BUDI"), 0, store.lastId(), 100));
    };
    {
        HistoryStore store(path());
        store.keepInbox(ani, 1, "BUDI\r\nshown\r\nBUDI\r\nnot shown\r\n");
        store.givenBack(QStringLiteral("ani"), "BUDI\r\nnot shown\r\n");
    }
    HistoryStore store(path());
    store.keepInbox(ani, 2, "BUDI\r\nnot shown\r\nBUDI\r\nlater\r\n");
    EXPECT_EQ(texts(store), QStringList({"shown", "not shown", "later"}));
    store.keepInbox(ani, 3, "BUDI\r\nnot shown\r\n");
    EXPECT_EQ(texts(store), QStringList({"shown", "not shown", "later", "not shown"})) << "sent again";

    store.givenBack(ani, "BUDI\r\nagain\r\n");
    store.keepInbox(ani, 4, "BUDI\r\nother\r\n");
    store.keepInbox(ani, 5, "BUDI\r\nagain\r\n");
    EXPECT_EQ(texts(store).mid(4), QStringList({"other", "again"}));
}

// Received lines are kept as the conversations show them: each rewording takes the first
// matching line after the one before it, so of two lines alike the right one changes, and a
// line of an earlier run (at or before `after`) is never touched.
TEST_F(HistoryStoreTest, ReceivedLinesAreRewordedAsTheConversationsShowedThem)
{
    const QString ani = QStringLiteral("ANI");
    HistoryStore store(path());
    store.keepInbox(ani, 1, "BUDI\r\nundangan\r\n");
    store.expandKept();
    const qint64 earlierRun = store.lastId();
    store.keepInbox(ani, 2, "BUDI\r\nundangan\r\nBUDI\r\nhalo\r\nBUDI\r\nundangan\r\nCICI\r\nspam\r\n");
    store.expandKept();

    store.reword(ani, earlierRun,
                 {{"BUDI", "undangan", QStringLiteral("<game invitation>")},
                  {"budi", "undangan", std::nullopt},
                  {"DEDI", "not kept", std::nullopt},
                  {"CICI", "spam", std::nullopt}});

    EXPECT_EQ(textsOf(store.between(ani, QStringLiteral("BUDI"), 0, store.lastId(), 10)),
              QStringList({"undangan", "<game invitation>", "halo"}));
    EXPECT_TRUE(store.between(ani, QStringLiteral("CICI"), 0, store.lastId(), 10).empty());
    if (store.fullText()) {
        EXPECT_EQ(store.search(ani, QStringLiteral("game"), 10).size(), 1u) << "the index follows the new text";
        EXPECT_EQ(store.search(ani, QStringLiteral("undangan"), 10).size(), 1u);
    }
}

TEST_F(HistoryStoreTest, AKeptInboxOfManyPiecesBecomesEveryLineOnceInOrder)
{
    const int records = 150000;  // a few megabytes: several pieces
    std::string inbox;
    for (int i = 0; i < records; ++i)
        inbox += "BUDI\r\n" + std::to_string(i) + "\r\n";
    {
        HistoryStore store(path());
        store.keepInbox(QStringLiteral("ANI"), 1, inbox);
    }
    // Made lines by the next opening, as after a crash between the keeping and the lines, and
    // one piece made lines before that.
    {
        HistoryStore store(path());
        ASSERT_TRUE(store.expandOneKept());
        EXPECT_LT(store.lastId(), records);
    }
    HistoryStore store(path());
    store.expandKept();
    const auto lines = store.between(QStringLiteral("ANI"), QStringLiteral("BUDI"), 0, store.lastId(), records + 10);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(records));
    EXPECT_EQ(lines.front().text, QStringLiteral("0"));
    EXPECT_EQ(lines.back().text, QString::number(records - 1));
}

// Names compare as everywhere in the program: without regard to letter case over the letters of
// Windows-1252, accented ones too; in the conversations read back, the search, and the records
// a close gave back.
TEST_F(HistoryStoreTest, NamesCompareWithoutRegardToTheCaseOfAccentedLettersToo)
{
    const QString elodie = QString::fromUtf8("\u00e9lodie");
    const QString jose = QString::fromUtf8("jos\u00e9");
    {
        HistoryStore store(path());
        std::vector<HistoryLine> lines{{0, 1, QString::fromUtf8("\u00c9LODIE"), QString::fromUtf8("JOS\u00c9"),
                                        Kind::Sent, QStringLiteral("halo")}};
        store.append(lines);
        store.givenBack(elodie, "JOS\xc9\r\nagain\r\n");
        store.keepInbox(QString::fromUtf8("\u00c9lodie"), 2, "JOS\xc9\r\nagain\r\nJOS\xc9\r\nnew\r\n");
        store.expandKept();
        EXPECT_EQ(textsOf(store.between(elodie, jose, 0, store.lastId(), 10)), QStringList({"halo", "new"}));
        const auto read = store.before(elodie, jose, store.lastId() + 1, 10);
        ASSERT_EQ(textsOf(read), QStringList({"halo", "new"}));
        EXPECT_EQ(read.front().own, QString::fromUtf8("\u00c9LODIE")) << "shown as it was written";
    }
    for (const auto search : {HistoryStore::Search::FullTextWhereAvailable, HistoryStore::Search::Plain}) {
        HistoryStore store(path(), search);
        EXPECT_EQ(textsOf(store.search(elodie, QStringLiteral("halo"), 10)), QStringList({"halo"}));
    }
}

class HistorySearchTest : public HistoryStoreTest, public ::testing::WithParamInterface<HistoryStore::Search> {};

TEST_P(HistorySearchTest, FindsLinesHoldingEveryWordNewestFirstForTheOwnNameOnly)
{
    HistoryStore store(path(), GetParam());
    std::vector<HistoryLine> lines{
        line("ANI", "BUDI", Kind::Received, QStringLiteral("makan siang jam berapa?")),
        line("ANI", "CICI", Kind::Sent, QStringLiteral("siang ini rapat")),
        line("DEDE", "BUDI", Kind::Sent, QStringLiteral("siang siang")),
        line("ANI", "BUDI", Kind::Sent, QStringLiteral("100% \"siap\" a_b")),
        line("ANI", "BUDI", Kind::Local, QStringLiteral("Makan malam")),
    };
    store.append(lines);
    const struct {
        const char* words;
        QStringList found;
    } cases[] = {
        {"siang", {"siang ini rapat", "makan siang jam berapa?"}},
        {"SIANG makan", {"makan siang jam berapa?"}},
        {"mak", {"Makan malam", "makan siang jam berapa?"}},  // a word's beginning
        {"jam\tmakan\n", {"makan siang jam berapa?"}},        // pasted: apart, in any order
        {"\"siap\"", {"100% \"siap\" a_b"}},
        {"tidak", {}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textsOf(store.search(QStringLiteral("ANI"), QString::fromUtf8(c.words), 10)), c.found) << c.words;
    if (GetParam() == HistoryStore::Search::Plain) {
        // Without the index a word is found anywhere in a line, and % and _ are themselves.
        EXPECT_EQ(textsOf(store.search(QStringLiteral("ANI"), QStringLiteral("ang"), 10)).size(), 2);
        EXPECT_EQ(textsOf(store.search(QStringLiteral("ANI"), QStringLiteral("a_b 0%"), 10)),
                  QStringList({"100% \"siap\" a_b"}));
        EXPECT_TRUE(store.search(QStringLiteral("ANI"), QStringLiteral("a%b"), 10).empty());
    }
    EXPECT_EQ(store.search(QStringLiteral("ANI"), QStringLiteral("siang"), 1).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(FullTextAndPlain, HistorySearchTest,
                         ::testing::Values(HistoryStore::Search::FullTextWhereAvailable, HistoryStore::Search::Plain));

TEST_F(HistoryStoreTest, TheFullTextIndexCatchesUpWithLinesKeptWithoutIt)
{
    {
        HistoryStore store(path());
        appendTexts(store, "ANI", "BUDI", 0, 1);
    }
    {
        HistoryStore plain(path(), HistoryStore::Search::Plain);
        std::vector<HistoryLine> lines{line("ANI", "BUDI", Kind::Received, QStringLiteral("tanpa indeks"))};
        plain.append(lines);
    }
    HistoryStore store(path());
    ASSERT_TRUE(store.fullText());
    EXPECT_EQ(textsOf(store.search(QStringLiteral("ANI"), QStringLiteral("indeks"), 10)),
              QStringList({"tanpa indeks"}));
}

// Two copies of one user at once: on this workstation with WAL, on a network place with the
// rollback journal.
class HistoryJournalTest : public HistoryStoreTest, public ::testing::WithParamInterface<HistoryJournal> {};

TEST_P(HistoryJournalTest, TwoCopiesWritingAtOnceLoseNothing)
{
    {
        HistoryStore create(path(), HistoryStore::Search::FullTextWhereAvailable, GetParam());
    }
    constexpr int kBatches = 40;
    constexpr int kPerBatch = 50;
    auto writer = [this](const char* own) {
        HistoryStore store(path(), HistoryStore::Search::FullTextWhereAvailable, GetParam());
        EXPECT_EQ(store.journal(), GetParam());
        for (int b = 0; b < kBatches; ++b)
            appendTexts(store, own, "BUDI", b * kPerBatch, kPerBatch);
    };
    std::thread first(writer, "ANI");
    std::thread second(writer, "DEDE");
    first.join();
    second.join();
    HistoryStore store(path(), HistoryStore::Search::FullTextWhereAvailable, GetParam());
    for (const char* own : {"ANI", "DEDE"}) {
        const auto lines = store.between(QString::fromLatin1(own), QStringLiteral("BUDI"), 0, store.lastId(), 1 << 20);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kBatches * kPerBatch)) << own;
        for (int i = 0; i < kBatches * kPerBatch; ++i)
            ASSERT_EQ(lines[static_cast<std::size_t>(i)].text, QString::number(i)) << own;
    }
}

INSTANTIATE_TEST_SUITE_P(Journals, HistoryJournalTest, ::testing::Values(HistoryJournal::Wal, HistoryJournal::Rollback),
                         [](const auto& info) { return info.param == HistoryJournal::Wal ? "Wal" : "Rollback"; });

// A home folder moved to a server: the history kept there with WAL goes on with the rollback
// journal, every line kept, and leaves no WAL index behind.
TEST_F(HistoryStoreTest, AHistoryKeptWithWalGoesOnWithTheRollbackJournalOnANetworkPlace)
{
    {
        HistoryStore store(path(), HistoryStore::Search::FullTextWhereAvailable, HistoryJournal::Wal);
        ASSERT_EQ(store.journal(), HistoryJournal::Wal);
        appendTexts(store, "ANI", "BUDI", 0, 3);
    }
    HistoryStore store(path(), HistoryStore::Search::FullTextWhereAvailable, HistoryJournal::Rollback);
    EXPECT_EQ(store.journal(), HistoryJournal::Rollback);
    appendTexts(store, "ANI", "BUDI", 3, 2);
    EXPECT_EQ(textsOf(store.between(QStringLiteral("ANI"), QStringLiteral("BUDI"), 0, store.lastId(), 10)),
              QStringList({"0", "1", "2", "3", "4"}));
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-wal")));
}

// Where WAL cannot be set up (its index cannot be made beside the file, as on many FUSE mounts,
// whatever their type), the history is kept with the rollback journal, not given up: a new file,
// and one whose header asks for WAL already, whichever journal was wanted.
TEST_F(HistoryStoreTest, WhereWalCannotBeSetUpTheRollbackJournalKeepsTheHistory)
{
    const struct {
        const char* what;
        bool keptWithWalBefore;
        HistoryJournal wanted;
    } cases[] = {
        {"a new file", false, HistoryJournal::Wal},
        {"a file kept with WAL", true, HistoryJournal::Wal},
        {"a file kept with WAL, the rollback journal wanted", true, HistoryJournal::Rollback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder here;
        const QString file = QString::fromStdString(here.path()) + QStringLiteral("history.sqlite");
        int before = 0;
        if (c.keptWithWalBefore) {
            HistoryStore store(file, HistoryStore::Search::FullTextWhereAvailable, HistoryJournal::Wal);
            ASSERT_EQ(store.journal(), HistoryJournal::Wal);
            appendTexts(store, "ANI", "BUDI", 0, 2);
            before = 2;
        }
        // The index's file cannot be made: a folder lies where it would be.
        QFile::remove(file + QStringLiteral("-shm"));
        ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("-shm")));
        HistoryStore store(file, HistoryStore::Search::FullTextWhereAvailable, c.wanted);
        EXPECT_EQ(store.journal(), HistoryJournal::Rollback);
        appendTexts(store, "ANI", "BUDI", before, 2);
        EXPECT_EQ(store.between(QStringLiteral("ANI"), QStringLiteral("BUDI"), 0, store.lastId(), 10).size(),
                  std::size_t(before + 2));
    }
}

int userVersion(const QString& path)
{
    int version = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("PRAGMA user_version")) && query.next())
                version = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return version;
}

TEST_F(HistoryStoreTest, IsTheUsersOwnAndCarriesItsSchemaVersion)
{
    {
        HistoryStore store(path());
    }
    EXPECT_EQ(userVersion(path()), HistoryStore::kSchemaVersion);
#ifndef _WIN32
    // Windows keeps the file private by the user's own profile folder and its access lists.
    EXPECT_EQ(QFile::permissions(path()) & 0x7077u, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFile::permissions(QFileInfo(path()).absolutePath()) & 0x7077u,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
}

// A history of the version before names had their keys: its lines and the records given back
// are found by every spelling of their names once it is opened.
TEST_F(HistoryStoreTest, AHistoryOfTheVersionBeforeFindsItsNamesByTheirKeysToo)
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v2"));
        db.setDatabaseName(path());
        ASSERT_TRUE(db.open());
        QSqlQuery sql(db);
        for (
            const char* statement :
            {"CREATE TABLE lines(id INTEGER PRIMARY KEY, at INTEGER NOT NULL, own TEXT NOT NULL COLLATE NOCASE, "
             "peer TEXT NOT NULL COLLATE NOCASE, kind INTEGER NOT NULL, text TEXT NOT NULL)",
             "CREATE INDEX lines_by_peer ON lines(own, peer, id)",
             "CREATE TABLE flags(name TEXT PRIMARY KEY, value INTEGER)",
             "CREATE TABLE kept_inboxes(id INTEGER PRIMARY KEY, at INTEGER NOT NULL, own TEXT NOT NULL, bytes BLOB NOT NULL)",
             "CREATE TABLE given_back(own TEXT PRIMARY KEY COLLATE NOCASE, bytes BLOB NOT NULL)",
             "INSERT INTO lines VALUES (1, 1, '\u00c9va', 'JOS\u00c9', 1, 'one')",
             "INSERT INTO lines VALUES (2, 1, 'EVA', 'Jos\u00e9', 0, 'other name')",
             "INSERT INTO lines VALUES (3, 1, '\u00e9va', 'jos\u00e9', 0, 'two')",
             // One name given back under two spellings, as NOCASE told them apart.
             "INSERT INTO given_back VALUES ('\u00c9VA', X'41')", "INSERT INTO given_back VALUES ('\u00e9va', X'42')",
             "PRAGMA user_version=2"})
            ASSERT_TRUE(sql.exec(QString::fromUtf8(statement))) << statement;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v2"));
    HistoryStore store(path());
    EXPECT_EQ(textsOf(store.before(QString::fromUtf8("\u00c9VA"), QString::fromUtf8("Jos\u00c9"), 10, 10)),
              QStringList({"one", "two"}));
    EXPECT_EQ(textsOf(store.search(QString::fromUtf8("\u00c9VA"), QStringLiteral("two"), 10)), QStringList({"two"}));
    EXPECT_EQ(userVersion(path()), HistoryStore::kSchemaVersion);
}

TEST_F(HistoryStoreTest, AFileOfALaterVersionIsLeftAlone)
{
    {
        HistoryStore store(path());
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("later"));
        db.setDatabaseName(path());
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version=%1").arg(HistoryStore::kSchemaVersion + 1));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("later"));
    EXPECT_THROW(HistoryStore store(path()), HistoryError);
    EXPECT_EQ(userVersion(path()), HistoryStore::kSchemaVersion + 1);
}

TEST_F(HistoryStoreTest, PlacesAndFilesThatCannotBeUsedThrow)
{
    // A damaged file.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    testing::writeBytes(path().toStdString(), std::string(8192, '\x5a'));
    EXPECT_THROW(HistoryStore store(path()), HistoryError);
    // A folder where a file is.
    const QString blocked = QString::fromStdString(folder.path()) + QStringLiteral("file");
    testing::writeBytes(blocked.toStdString(), "x");
    EXPECT_THROW(HistoryStore store(blocked + QStringLiteral("/history.sqlite")), HistoryError);
    // A folder that cannot be written.
    const std::string locked = folder.path() + "locked";
    QDir().mkpath(QString::fromStdString(locked));
    if (!testing::makeReadOnly(locked))
        GTEST_SKIP() << "no way to make a folder unwritable here";
    EXPECT_THROW(HistoryStore store(QString::fromStdString(locked) + QStringLiteral("/history.sqlite")), HistoryError);
}

TEST_F(HistoryStoreTest, ClearingLeavesNothingOfTheLinesInTheFile)
{
    {
        HistoryStore store(path());
        std::vector<HistoryLine> lines{line("ANI", "BUDI", Kind::Sent, QStringLiteral("rahasiaxyzzy"))};
        store.append(lines);
        store.keepInbox(QStringLiteral("ANI"), 1, "BUDI\r\nrahasiaplugh\r\n");
        store.givenBack(QStringLiteral("ANI"), "BUDI\r\nrahasiaquux\r\n");
        store.clear();
        EXPECT_EQ(store.lastId(), 0);
        EXPECT_TRUE(store.search(QStringLiteral("ANI"), QStringLiteral("rahasiaxyzzy"), 10).empty());
        store.expandKept();
        EXPECT_EQ(store.lastId(), 0);
    }
    for (const char* file : {"", "-wal"}) {
        const std::string bytes = testing::readBytes(path().toStdString() + file);
        EXPECT_EQ(bytes.find("rahasia"), std::string::npos) << file;
    }
}

TEST(HistoryPlace, TheJournalFollowsWhereTheFileSystemKeepsItsFiles)
{
    struct Case {
        const char* type;
        bool network;
    };
    for (const Case& c : std::initializer_list<Case>{{"ext4", false},
                                                     {"btrfs", false},
                                                     {"xfs", false},
                                                     {"tmpfs", false},
                                                     {"fuseblk", false},
                                                     {"overlay", false},
                                                     {"nfs", true},
                                                     {"nfs4", true},
                                                     {"NFS4", true},
                                                     {"cifs", true},
                                                     {"smb3", true},
                                                     {"ceph", true},
                                                     {"fuse.sshfs", true},
                                                     {"gfs2", true},
                                                     {"fuse", true},
                                                     {"fuse.gvfsd-fuse", true},
                                                     {"fuse.xuma-share-sim", true}})
        EXPECT_EQ(isNetworkFileSystemType(c.type), c.network) << c.type;
    // The folder the tests run in is on this workstation.
    TempFolder local;
    EXPECT_EQ(journalFor(QString::fromStdString(local.path()) + QStringLiteral("history.sqlite")), HistoryJournal::Wal);
#ifdef Q_OS_WIN
    // A redirected AppData\Roaming is reached by the server's name.
    EXPECT_EQ(journalFor(QStringLiteral("//server/profiles/ani/AppData/Roaming/xuma/history.sqlite")),
              HistoryJournal::Rollback);
#endif
}

TEST(HistoryPlace, IsTheApplicationDataPlaceNeverTheDataFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString path = defaultHistoryPath();
    QStandardPaths::setTestModeEnabled(false);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/xuma/history.sqlite"))) << path.toStdString();
    EXPECT_TRUE(
        path.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).section('/', 0, -3)))
        << path.toStdString();
}

}  // namespace
}  // namespace xuma
