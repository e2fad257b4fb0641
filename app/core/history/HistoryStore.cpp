#include "HistoryStore.h"

#include "FileText.h"
#include "TimeBounds.h"
#include "store/Inbox.h"
#include "store/Lines.h"
#include "store/Names.h"
#include "store/Payloads.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStringList>
#include <QVariant>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace xuma {

namespace {

// SQLite's codes for a file another connection holds: SQLITE_BUSY, SQLITE_LOCKED, and their
// extended forms (the primary code in the low byte).
bool isBusy(const QSqlError& error)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number) & 0xff;
    return number && (code == 5 || code == 6);
}

[[noreturn]] void fail(const QString& what, const QSqlError& error)
{
    throw HistoryError((what + QStringLiteral(": ") + error.text()).toStdString(), isBusy(error));
}

QSqlQuery prepared(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(QStringLiteral("the history cannot be read"), query.lastError());
    return query;
}

void exec(QSqlQuery& query, const char* what = "the history cannot be read")
{
    if (!query.exec())
        fail(QString::fromLatin1(what), query.lastError());
}

void exec(const QSqlDatabase& db, const QString& sql, const char* what = "the history cannot be read")
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        fail(QString::fromLatin1(what), query.lastError());
}

// One write transaction. BEGIN IMMEDIATE takes the write lock at once, so two copies of the
// program wait for each other at the start (up to the busy timeout) and never half-way through.
class Transaction {
public:
    explicit Transaction(const QSqlDatabase& db) : db_(db)
    {
        exec(db_, QStringLiteral("BEGIN IMMEDIATE"), "the history is busy");
    }
    ~Transaction()
    {
        if (!done_)
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
    }
    void commit()
    {
        exec(db_, QStringLiteral("COMMIT"), "the history cannot be written");
        done_ = true;
    }

private:
    QSqlDatabase db_;
    bool done_ = false;
};

// The folder only its owner may enter, the file only its owner may read: the history is the
// user's own, and other users of the workstation have no business in it.
void makePrivatePlace(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw HistoryError(("no folder for the history can be made at " + folder).toStdString());
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw HistoryError(("the history cannot be made at " + path + ": " + file.errorString()).toStdString());
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

QString nextConnectionName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("xuma-history-%1").arg(counter.fetchAndAddRelaxed(1));
}

constexpr const char* kColumns = "id, at, own, peer, kind, text";

// What a name is found by: the same for every spelling of it that the program takes for the
// same name (letter case over the letters of Windows-1252; SQLite's own NOCASE knows only A to Z).
QString keyOf(const QString& name)
{
    return fromFileText(store::nameKey(toFileText(name)));
}

// Each name's key made once per batch: a slice of a flood is a few names over many lines.
class NameKeys {
public:
    const QString& of(const QString& name)
    {
        auto found = keys_.constFind(name);
        if (found == keys_.constEnd())
            found = keys_.insert(name, keyOf(name));
        return *found;
    }

private:
    QHash<QString, QString> keys_;
};

}  // namespace

bool isNetworkFileSystemType(const QByteArray& type)
{
    // Cluster file systems count too: their other computers share the disk, not the memory.
    static const QByteArrayList kNetwork = {"nfs",    "nfs4",    "cifs",  "smb3", "smbfs", "ncpfs",
                                            "afs",    "openafs", "coda",  "ceph", "9p",    "glusterfs",
                                            "lustre", "gpfs",    "ocfs2", "gfs2", "davfs", "fuse"};
    // A file system in a process of its own ("fuse.sshfs", a desktop's mount of a server) may
    // keep its files anywhere; only one on a block device of this computer ("fuseblk") is local.
    const QByteArray lower = type.toLower();
    return kNetwork.contains(lower) || lower.startsWith("fuse.");
}

namespace {
#ifdef Q_OS_WIN
// A redirected folder is reached by its server's name (\\server\share) or by a network drive.
bool onNetworkDrive(const QString& folder)
{
    const QString native = QDir::toNativeSeparators(QDir(folder).absolutePath());
    if (native.startsWith(QStringLiteral("\\\\")))
        return true;
    const std::wstring root = (native.left(2) + QLatin1Char('\\')).toStdWString();
    return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}
#endif
}  // namespace

HistoryJournal journalFor(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
#ifdef Q_OS_WIN
    // The system names the file system of a network drive by the server's disk ("NTFS").
    const bool network = onNetworkDrive(folder);
#else
    const bool network = isNetworkFileSystemType(QStorageInfo(folder).fileSystemType());
#endif
    return network ? HistoryJournal::Rollback : HistoryJournal::Wal;
}

QString defaultHistoryPath()
{
    // The application data place without the organisation and application names Qt adds: the
    // same folder whatever the executable is called.
    QString place = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    for (const QString& added : {QCoreApplication::applicationName(), QCoreApplication::organizationName()}) {
        if (!added.isEmpty() && place.endsWith(QLatin1Char('/') + added))
            place.chop(added.size() + 1);
    }
    return place + QStringLiteral("/xuma/history.sqlite");
}

HistoryStore::HistoryStore(const QString& path, Search search, std::optional<HistoryJournal> journal)
    : connection_(nextConnectionName())
{
    makePrivatePlace(path);
    const HistoryJournal wanted = journal ? *journal : journalFor(path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeBounds::kHistoryBusyWait.count()));
        if (!db.open())
            fail(QStringLiteral("the history cannot be opened"), db.lastError());
    }
    try {
        createSchema(wanted);
        setUpFullText(search);
    } catch (...) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
        throw;
    }
}

HistoryStore::~HistoryStore()
{
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

namespace {

// Since version 3: the names' keys beside the names, inside the transaction that makes the
// schema. One update for each pair of names as NOCASE tells them apart, along the index by
// name: spellings NOCASE takes for the same differ in A to Z only, so they share their keys.
void addNameKeys(const QSqlDatabase& db)
{
    for (const char* column : {"own_key", "peer_key"}) {
        exec(db, QStringLiteral("ALTER TABLE lines ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(QLatin1String(column)),
             "the history cannot be written");
    }
    // Read whole before the first update: the table is not changed under a reading statement.
    const auto rows = [&](const QString& sql) {
        QSqlQuery query = prepared(db, sql);
        exec(query);
        std::vector<std::pair<QString, QString>> found;
        while (query.next())
            found.emplace_back(query.value(0).toString(), query.value(1).toString());
        return found;
    };
    for (const auto& [own, peer] : rows(QStringLiteral("SELECT DISTINCT own, peer FROM lines"))) {
        QSqlQuery update =
            prepared(db, QStringLiteral("UPDATE lines SET own_key = ?, peer_key = ? WHERE own = ? AND peer = ?"));
        for (const QString& value : {keyOf(own), keyOf(peer), own, peer})
            update.addBindValue(value);
        exec(update, "the history cannot be written");
    }
    exec(db, QStringLiteral("DROP INDEX IF EXISTS lines_by_peer"), "the history cannot be written");
    // Two spellings of one name given back are one name now; either is as good.
    for (const auto& [own, unused] : rows(QStringLiteral("SELECT own, NULL FROM given_back"))) {
        QSqlQuery keyed = prepared(db, QStringLiteral("UPDATE OR REPLACE given_back SET own = ? WHERE own = ?"));
        keyed.addBindValue(keyOf(own));
        keyed.addBindValue(own);
        exec(keyed, "the history cannot be written");
    }
}

}  // namespace

namespace {

// The journal mode SQLite reports after asking for `mode`; empty when it refused. A file another
// connection holds is no answer: that fails as busy.
QString setJournalMode(const QSqlDatabase& db, const char* mode)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(mode))) || !query.next()) {
        if (isBusy(query.lastError()))
            fail(QStringLiteral("the history is busy"), query.lastError());
        return {};
    }
    return query.value(0).toString().toLower();
}

// WAL needs its index, memory shared through a file beside the history: a file system that
// cannot map it (many FUSE mounts, whatever their type says) fails there, or leaves the file
// read-only, at the first transaction after the switch if not at the switch itself. Tried with
// an empty write transaction; false when WAL does not work. Another copy writing is no reason to
// give it up: that fails as busy.
bool walWorks(const QSqlDatabase& db)
{
    if (setJournalMode(db, "WAL") != QLatin1String("wal"))
        return false;
    QSqlQuery begin(db);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        if (isBusy(begin.lastError()))
            fail(QStringLiteral("the history is busy"), begin.lastError());
        return false;
    }
    QSqlQuery commit(db);
    return commit.exec(QStringLiteral("COMMIT"));
}

// A file whose header asks for WAL where WAL does not work can only be read, or not even that
// where the index's file cannot be opened at all; with the file locked for this connection
// alone, SQLite keeps the index in its own memory and can turn the header back. The lock goes
// with the next access. False when the header stays as it was.
bool turnBackWithoutTheIndex(QSqlDatabase& db)
{
    db.close();
    if (!db.open())
        fail(QStringLiteral("the history cannot be opened"), db.lastError());
    exec(db, QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    const QString mode = setJournalMode(db, "DELETE");
    exec(db, QStringLiteral("PRAGMA locking_mode=NORMAL"));
    return mode == QLatin1String("delete");
}

HistoryJournal useRollbackJournal(QSqlDatabase& db)
{
    if (setJournalMode(db, "DELETE") != QLatin1String("delete") && !turnBackWithoutTheIndex(db))
        throw HistoryError("the history cannot be read: neither journal can be set up");
    return HistoryJournal::Rollback;
}

// The schema's version; empty when the file cannot be read. A busy file is no answer.
std::optional<int> schemaVersion(const QSqlDatabase& db, QSqlError* error)
{
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        if (isBusy(version.lastError()))
            fail(QStringLiteral("the history is busy"), version.lastError());
        *error = version.lastError();
        return std::nullopt;
    }
    return version.value(0).toInt();
}

}  // namespace

void HistoryStore::createSchema(HistoryJournal journal)
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    // A damaged file shows here first: SQLite reads its header and schema. So does a file kept
    // with WAL where the index cannot be opened (Windows gives up there; Linux reads on).
    QSqlError error;
    std::optional<int> read = schemaVersion(db, &error);
    if (!read && turnBackWithoutTheIndex(db))
        read = schemaVersion(db, &error);
    if (!read)
        fail(QStringLiteral("the history cannot be read"), error);
    const int found = *read;
    if (found > kSchemaVersion)
        throw HistoryError("the history was written by a later version of the program");
    journal_ = journal == HistoryJournal::Wal && walWorks(db) ? HistoryJournal::Wal : useRollbackJournal(db);
    exec(db, QStringLiteral("PRAGMA synchronous=NORMAL"));
    // Cleared lines leave nothing readable behind in the file.
    exec(db, QStringLiteral("PRAGMA secure_delete=ON"));
    if (found == kSchemaVersion)
        return;
    Transaction transaction(db);
    if (found == 0) {
        exec(db,
             QStringLiteral("CREATE TABLE lines("
                            "id INTEGER PRIMARY KEY, at INTEGER NOT NULL, own TEXT NOT NULL COLLATE NOCASE, "
                            "peer TEXT NOT NULL COLLATE NOCASE, kind INTEGER NOT NULL, text TEXT NOT NULL, "
                            "own_key TEXT NOT NULL, peer_key TEXT NOT NULL)"),
             "the history cannot be written");
    }
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS flags(name TEXT PRIMARY KEY, value INTEGER)"),
         "the history cannot be written");
    exec(db,
         QStringLiteral("CREATE TABLE IF NOT EXISTS kept_inboxes("
                        "id INTEGER PRIMARY KEY, at INTEGER NOT NULL, own TEXT NOT NULL, "
                        "bytes BLOB NOT NULL)"),
         "the history cannot be written");
    // Since version 2.
    exec(db,
         QStringLiteral(
             "CREATE TABLE IF NOT EXISTS given_back(own TEXT PRIMARY KEY COLLATE NOCASE, bytes BLOB NOT NULL)"),
         "the history cannot be written");
    if (found > 0)
        addNameKeys(db);
    exec(db, QStringLiteral("CREATE INDEX IF NOT EXISTS lines_by_key ON lines(own_key, peer_key, id)"),
         "the history cannot be written");
    exec(db, QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion), "the history cannot be written");
    transaction.commit();
}

// The full-text index is used where this SQLite has FTS5. A copy of the program without it
// writes lines the index does not hold, and says so in the flags; the next copy with FTS5 builds
// the index again from the lines.
void HistoryStore::setUpFullText(Search search)
{
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery probe(db);
    const bool available = search == Search::FullTextWhereAvailable &&
                           probe.exec(QStringLiteral("CREATE VIRTUAL TABLE temp.fts_probe USING fts5(x)"));
    if (available)
        exec(db, QStringLiteral("DROP TABLE temp.fts_probe"));
    if (!available) {
        exec(db, QStringLiteral("INSERT OR REPLACE INTO flags VALUES ('text_index_stale', 1)"),
             "the history cannot be written");
        fullText_ = false;
        return;
    }
    QSqlQuery table =
        prepared(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'lines_text'"));
    exec(table);
    const bool made = table.next();
    QSqlQuery flag = prepared(db, QStringLiteral("SELECT 1 FROM flags WHERE name = 'text_index_stale'"));
    exec(flag);
    const bool stale = flag.next();
    if (!made || stale) {
        Transaction transaction(db);
        if (!made)
            exec(
                db,
                QStringLiteral("CREATE VIRTUAL TABLE lines_text USING fts5(text, content='lines', content_rowid='id')"),
                "the history cannot be written");
        exec(db, QStringLiteral("INSERT INTO lines_text(lines_text) VALUES ('rebuild')"),
             "the history cannot be written");
        exec(db, QStringLiteral("DELETE FROM flags WHERE name = 'text_index_stale'"), "the history cannot be written");
        transaction.commit();
    }
    fullText_ = true;
}

qint64 HistoryStore::lastId() const
{
    QSqlQuery query = prepared(QSqlDatabase::database(connection_, false), QStringLiteral("SELECT max(id) FROM lines"));
    exec(query);
    return query.next() ? query.value(0).toLongLong() : 0;
}

namespace {

// Inside a write transaction: the number of the newest line ever kept, a cleared one too.
// Numbers never come again: another copy of the program sharing the file tells the lines of
// its own run by their numbers, and a clear here does not reach it.
qint64 newestEverKept(const QSqlDatabase& db)
{
    QSqlQuery query =
        prepared(db, QStringLiteral("SELECT max(ifnull((SELECT max(id) FROM lines), 0), "
                                    "ifnull((SELECT value FROM flags WHERE name = 'cleared_up_to'), 0))"));
    exec(query);
    return query.next() ? query.value(0).toLongLong() : 0;
}

// Inside a write transaction. The index takes the new lines in one statement at the end: row
// by row it would cost several times the lines themselves.
void insertLines(const QSqlDatabase& db, std::vector<HistoryLine>::iterator first,
                 std::vector<HistoryLine>::iterator last, bool fullText)
{
    if (first == last)
        return;
    QSqlQuery insert = prepared(
        db, QStringLiteral(
                "INSERT INTO lines(id, at, own, peer, kind, text, own_key, peer_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    qint64 id = newestEverKept(db);
    NameKeys keys;
    for (auto line = first; line != last; ++line) {
        line->id = ++id;
        insert.bindValue(0, line->id);
        insert.bindValue(1, line->at);
        insert.bindValue(2, line->own);
        insert.bindValue(3, line->peer);
        insert.bindValue(4, static_cast<int>(line->kind));
        insert.bindValue(5, line->text);
        insert.bindValue(6, keys.of(line->own));
        insert.bindValue(7, keys.of(line->peer));
        exec(insert, "the history cannot be written");
    }
    if (!fullText)
        return;
    QSqlQuery index =
        prepared(db, QStringLiteral("INSERT INTO lines_text(rowid, text) SELECT id, text FROM lines WHERE id >= ?"));
    index.addBindValue(first->id);
    exec(index, "the history cannot be written");
}

}  // namespace

void HistoryStore::append(std::vector<HistoryLine>& lines)
{
    if (lines.empty())
        return;
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    Transaction transaction(db);
    insertLines(db, lines.begin(), lines.end(), fullText_);
    transaction.commit();
}

void HistoryStore::givenBack(const QString& own, std::string_view records)
{
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery insert = prepared(db, QStringLiteral("INSERT OR REPLACE INTO given_back(own, bytes) VALUES (?, ?)"));
    insert.addBindValue(keyOf(own));
    insert.addBindValue(QByteArray(records.data(), static_cast<qsizetype>(records.size())));
    exec(insert, "the history cannot be written");
}

namespace {

// Inside a write transaction: how many bytes at the front of the inbox a close gave back, kept
// already. Asked once: the first inbox kept after the close begins with them, or someone else
// has taken them since.
std::size_t takeGivenBack(const QSqlDatabase& db, const QString& own, std::string_view inboxBytes)
{
    QSqlQuery query = prepared(db, QStringLiteral("SELECT bytes FROM given_back WHERE own = ?"));
    query.addBindValue(keyOf(own));
    exec(query);
    if (!query.next())
        return 0;
    const QByteArray given = query.value(0).toByteArray();
    query.finish();
    QSqlQuery done = prepared(db, QStringLiteral("DELETE FROM given_back WHERE own = ?"));
    done.addBindValue(keyOf(own));
    exec(done, "the history cannot be written");
    return inboxBytes.starts_with(std::string_view(given.constData(), static_cast<std::size_t>(given.size())))
               ? static_cast<std::size_t>(given.size())
               : 0;
}

}  // namespace

// Kept in pieces of whole records: each becomes lines in one transaction later, with no more than
// a piece in memory, and whoever waits for the history meanwhile waits for one piece at most.
void HistoryStore::keepInbox(const QString& own, qint64 at, std::string_view inboxBytes)
{
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    Transaction transaction(db);
    inboxBytes.remove_prefix(takeGivenBack(db, own, inboxBytes));
    const std::size_t end = store::wholeRecordsEnd(inboxBytes);
    if (end == 0) {
        transaction.commit();
        return;
    }
    QSqlQuery insert = prepared(db, QStringLiteral("INSERT INTO kept_inboxes(at, own, bytes) VALUES (?, ?, ?)"));
    auto keep = [&](std::size_t from, std::size_t to) {
        insert.bindValue(0, at);
        insert.bindValue(1, own);
        insert.bindValue(2, QByteArray::fromRawData(inboxBytes.data() + from, static_cast<qsizetype>(to - from)));
        exec(insert, "the history cannot be written");
    };
    std::size_t pieceStart = 0;
    for (std::size_t next = 0; next < end;) {
        next = store::lineAt(inboxBytes, store::lineAt(inboxBytes, next).next).next;
        if (next - pieceStart >= kKeptPieceBytes || next >= end) {
            keep(pieceStart, next);
            pieceStart = next;
        }
    }
    transaction.commit();
}

namespace {

struct Kept {
    qint64 id = 0;
    qint64 at = 0;
    QString own;
    QByteArray bytes;
};

std::optional<Kept> oldestKept(const QSqlDatabase& db)
{
    QSqlQuery query = prepared(db, QStringLiteral("SELECT id, at, own, bytes FROM kept_inboxes ORDER BY id LIMIT 1"));
    exec(query);
    if (!query.next())
        return std::nullopt;
    return Kept{query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toString(),
                query.value(3).toByteArray()};
}

// The chat lines of a kept piece. The duel's records are no part of a conversation.
std::vector<HistoryLine> linesOfPiece(const Kept& kept)
{
    store::RecordReader reader(std::string(kept.bytes.constData(), static_cast<std::size_t>(kept.bytes.size())));
    std::vector<HistoryLine> lines;
    while (!reader.atEnd()) {
        for (store::MailRecord& record : reader.take(1024, 1 << 20)) {
            store::cutOverlongPayload(record.payload);
            if (store::isGamePayload(record.payload))
                continue;
            lines.push_back({0, kept.at, kept.own, fromFileText(record.sender), HistoryLine::Kind::Received,
                             fromFileText(record.payload)});
        }
    }
    return lines;
}

}  // namespace

bool HistoryStore::expandOneKept()
{
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    // Read inside the transaction: another copy of the program may be making the same lines.
    Transaction transaction(db);
    const std::optional<Kept> kept = oldestKept(db);
    if (!kept)
        return false;
    std::vector<HistoryLine> lines = linesOfPiece(*kept);
    insertLines(db, lines.begin(), lines.end(), fullText_);
    QSqlQuery done = prepared(db, QStringLiteral("DELETE FROM kept_inboxes WHERE id = ?"));
    done.addBindValue(kept->id);
    exec(done, "the history cannot be written");
    transaction.commit();
    return true;
}

void HistoryStore::expandKept()
{
    while (expandOneKept()) {
    }
}

qint64 HistoryStore::reword(const QString& own, qint64 after, const std::vector<RewordedLine>& lines)
{
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    Transaction transaction(db);
    QSqlQuery find = prepared(db, QStringLiteral("SELECT id FROM lines WHERE own_key = ? AND peer_key = ? AND kind = ? "
                                                 "AND text = ? AND id > ? ORDER BY id LIMIT 1"));
    QSqlQuery change = prepared(db, QStringLiteral("UPDATE lines SET text = ? WHERE id = ?"));
    QSqlQuery drop = prepared(db, QStringLiteral("DELETE FROM lines WHERE id = ?"));
    for (const RewordedLine& line : lines) {
        find.addBindValue(keyOf(own));
        find.addBindValue(keyOf(line.peer));
        find.addBindValue(static_cast<int>(HistoryLine::Kind::Received));
        find.addBindValue(line.record);
        find.addBindValue(after);
        exec(find);
        if (!find.next())
            continue;
        after = find.value(0).toLongLong();
        find.finish();
        if (fullText_)
            unindex(db, after, line.record);
        QSqlQuery& write = line.shown ? change : drop;
        if (line.shown)
            write.addBindValue(*line.shown);
        write.addBindValue(after);
        exec(write, "the history cannot be written");
        if (fullText_ && line.shown)
            index(db, after, *line.shown);
    }
    transaction.commit();
    return after;
}

// The full-text index holds a copy of each line's words: a line changed leaves it, then comes
// back with its new text.
void HistoryStore::unindex(const QSqlDatabase& db, qint64 id, const QString& text)
{
    QSqlQuery query =
        prepared(db, QStringLiteral("INSERT INTO lines_text(lines_text, rowid, text) VALUES ('delete', ?, ?)"));
    query.addBindValue(id);
    query.addBindValue(text);
    exec(query, "the history cannot be written");
}

void HistoryStore::index(const QSqlDatabase& db, qint64 id, const QString& text)
{
    QSqlQuery query = prepared(db, QStringLiteral("INSERT INTO lines_text(rowid, text) VALUES (?, ?)"));
    query.addBindValue(id);
    query.addBindValue(text);
    exec(query, "the history cannot be written");
}

std::vector<HistoryLine> HistoryStore::linesOf(QSqlQuery& query) const
{
    exec(query);
    std::vector<HistoryLine> lines;
    while (query.next()) {
        lines.push_back({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toString(),
                         query.value(3).toString(), static_cast<HistoryLine::Kind>(query.value(4).toInt()),
                         query.value(5).toString()});
    }
    return lines;
}

// The lines with the peer whose numbers `ids` picks, in its order, the last value bound being
// the most to read.
std::vector<HistoryLine> HistoryStore::withPeer(const QString& own, const QString& peer, const char* ids,
                                                const QVariantList& values) const
{
    QSqlQuery query = prepared(QSqlDatabase::database(connection_, false),
                               QStringLiteral("SELECT %1 FROM lines WHERE own_key = ? AND peer_key = ? AND %2 LIMIT ?")
                                   .arg(QLatin1String(kColumns), QLatin1String(ids)));
    query.addBindValue(keyOf(own));
    query.addBindValue(keyOf(peer));
    for (const QVariant& value : values)
        query.addBindValue(value);
    return linesOf(query);
}

std::vector<HistoryLine> HistoryStore::before(const QString& own, const QString& peer, qint64 beforeId, int count) const
{
    std::vector<HistoryLine> lines = withPeer(own, peer, "id < ? ORDER BY id DESC", {beforeId, count});
    std::reverse(lines.begin(), lines.end());
    return lines;
}

std::vector<HistoryLine> HistoryStore::between(const QString& own, const QString& peer, qint64 fromId, qint64 toId,
                                               int count) const
{
    return withPeer(own, peer, "id >= ? AND id <= ? ORDER BY id", {fromId, toId, count});
}

QString HistoryStore::fullTextQuery(const QString& words)
{
    QStringList terms;
    for (const QString& word : words.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString quoted = word;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        terms << QLatin1Char('"') + quoted + QStringLiteral("\"*");
    }
    return terms.join(QLatin1Char(' '));
}

namespace {

QString likePattern(const QString& word)
{
    QString escaped = word;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

}  // namespace

std::vector<HistoryLine> HistoryStore::search(const QString& own, const QString& words, int count) const
{
    const QStringList split = words.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (split.isEmpty())
        return {};
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (fullText_) {
        // The index hands its matches newest first by itself: no sort of every match.
        QSqlQuery query = prepared(db, QStringLiteral("SELECT l.id, l.at, l.own, l.peer, l.kind, l.text "
                                                      "FROM lines_text f CROSS JOIN lines l ON l.id = f.rowid "
                                                      "WHERE f.lines_text MATCH ? AND l.own_key = ? "
                                                      "ORDER BY f.rowid DESC LIMIT ?"));
        query.addBindValue(fullTextQuery(words));
        query.addBindValue(keyOf(own));
        query.addBindValue(count);
        return linesOf(query);
    }
    // Newest first along the lines themselves, stopping at `count` found: the index by name would
    // first gather every line of the name.
    QString sql = QStringLiteral("SELECT %1 FROM lines WHERE +own_key = ?").arg(QLatin1String(kColumns));
    for (qsizetype i = 0; i < split.size(); ++i)
        sql += QStringLiteral(" AND text LIKE ? ESCAPE '\\'");
    sql += QStringLiteral(" ORDER BY id DESC LIMIT ?");
    QSqlQuery query = prepared(db, sql);
    query.addBindValue(keyOf(own));
    for (const QString& word : split)
        query.addBindValue(likePattern(word));
    query.addBindValue(count);
    return linesOf(query);
}

void HistoryStore::clear()
{
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    {
        Transaction transaction(db);
        QSqlQuery upTo = prepared(db, QStringLiteral("INSERT OR REPLACE INTO flags VALUES ('cleared_up_to', ?)"));
        upTo.addBindValue(newestEverKept(db));
        exec(upTo, "the history cannot be written");
        if (fullText_)
            exec(db, QStringLiteral("INSERT INTO lines_text(lines_text) VALUES ('delete-all')"),
                 "the history cannot be written");
        exec(db, QStringLiteral("DELETE FROM lines"), "the history cannot be written");
        exec(db, QStringLiteral("DELETE FROM kept_inboxes"), "the history cannot be written");
        exec(db, QStringLiteral("DELETE FROM given_back"), "the history cannot be written");
        transaction.commit();
    }
    // The pages the lines were on, and the write-ahead log that still holds them, go too.
    exec(db, QStringLiteral("VACUUM"), "the history cannot be written");
    exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), "the history cannot be written");
}

}  // namespace xuma
