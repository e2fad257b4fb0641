#pragma once
// The local history of conversations: every line shown in a conversation, kept in an SQLite file
// of the user's own on this workstation, never in the data folder. One object is one connection,
// used on the thread that made it only (Qt's database connections may not cross threads):
// History runs one on a thread of its own.
//
// Texts are kept as the screen shows them (the files' Windows-1252 bytes read as text), names
// likewise; a name compares without regard to letter case. Lines are numbered in the order they
// were kept, which is the order of the conversation.
//
// Two copies of the program run by the same user share the file: SQLite locks it, a writer that
// finds it busy waits up to kBusyWait, and each copy reads only the lines of its own name.
#include <QByteArray>
#include <QString>
#include <QVariantList>

class QSqlDatabase;
class QSqlQuery;

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace xuma {

// The history cannot be opened, read or written: damaged, full, locked too long, or a place
// that cannot be written.
class HistoryError : public std::runtime_error {
public:
    explicit HistoryError(const std::string& what, bool busy = false) : std::runtime_error(what), busy_(busy) {}
    // Another connection held the file longer than the busy wait: worth trying again later.
    bool busy() const { return busy_; }

private:
    bool busy_;
};

struct HistoryLine {
    enum class Kind {
        Received = 0,
        Sent = 1,
        Local = 2
    };
    qint64 id = 0;  // given when kept
    qint64 at = 0;  // milliseconds since the epoch, UTC
    QString own;    // the name this copy was signed in under
    QString peer;
    Kind kind = Kind::Received;
    QString text;
};

// How SQLite keeps a transaction safe. WAL, on a disk of this workstation, lets one copy read
// while another writes; its index is memory shared by the processes of one computer, so on a
// network file system (a home folder on a server, a redirected AppData\Roaming) two workstations
// of the same user would each trust their own index and damage the file. There the rollback
// journal is used, which locks the file itself.
enum class HistoryJournal {
    Wal,
    Rollback
};

// For a history at `path`: Rollback when its folder lies on a network file system.
HistoryJournal journalFor(const QString& path);
// Whether a file system of this type, as the system names it ("ext4", "nfs4", "fuse.sshfs"),
// keeps its files on another computer.
bool isNetworkFileSystemType(const QByteArray& type);

// A received line that the conversation took otherwise than its record reads: shown as other
// text (an invitation that raised the banner), or not shown at all (a line dropped).
struct RewordedLine {
    QString peer;
    QString record;                // the record's text, as the line was kept
    std::optional<QString> shown;  // none for a line dropped
};

class HistoryStore {
public:
    // The layout of the file, kept as its user_version: a later program migrates from it.
    static constexpr int kSchemaVersion = 3;
    // A kept inbox is kept in pieces of whole records of about this size, each made lines in one
    // transaction.
    static constexpr std::size_t kKeptPieceBytes = 512 * 1024;

    // Opens the file, creating it and its folder when missing (the folder 0700, the file 0600).
    // Throws HistoryError for a file that is damaged, of a later schema, or cannot be opened.
    // Plain search is what an SQLite without FTS5 gives; tests ask for it to try that path. The
    // journal is the one for the file's place (journalFor) unless one is given.
    enum class Search {
        FullTextWhereAvailable,
        Plain
    };
    explicit HistoryStore(const QString& path, Search search = Search::FullTextWhereAvailable,
                          std::optional<HistoryJournal> journal = std::nullopt);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Whether search uses SQLite's full-text index (FTS5) rather than a plain scan.
    bool fullText() const { return fullText_; }
    // The journal the file is kept with, as SQLite reports it.
    HistoryJournal journal() const { return journal_; }
    // The newest line's number; 0 for an empty history.
    qint64 lastId() const;

    // Keeps the lines in one transaction; each gets its number.
    void append(std::vector<HistoryLine>& lines);
    // Keeps what a drain took from the own inbox, as it was, in one small write: the inbox may be
    // cut once this returns. expandKept() makes lines of it.
    void keepInbox(const QString& own, qint64 at, std::string_view inboxBytes);
    // Records a close gave back to the front of the own inbox, kept already: the next inbox kept
    // for the name that begins with them is kept from behind them.
    void givenBack(const QString& own, std::string_view records);
    // Turns the oldest kept piece into lines of the conversations, in one transaction; false when
    // none was left. A crash in between goes on where it stopped at the next start.
    bool expandOneKept();
    void expandKept();  // every piece
    // The history keeps what the conversations show: each reworded line's first kept line of the
    // own name numbered after `after` takes the text shown, or goes. Lines come in the order they
    // were kept; the number of the last one changed is returned, the next call's `after`.
    qint64 reword(const QString& own, qint64 after, const std::vector<RewordedLine>& lines);

    // At most `count` lines with the peer numbered below `beforeId`, oldest first.
    std::vector<HistoryLine> before(const QString& own, const QString& peer, qint64 beforeId, int count) const;
    // At most `count` lines with the peer numbered from `fromId` up to `toId`, oldest first.
    std::vector<HistoryLine> between(const QString& own, const QString& peer, qint64 fromId, qint64 toId,
                                     int count) const;
    // Lines of the own name holding every word typed (as word beginnings with the full-text index,
    // anywhere in the line without), newest first.
    std::vector<HistoryLine> search(const QString& own, const QString& words, int count) const;
    // Forgets every line of every name, and leaves nothing of them in the file.
    void clear();

    // The words typed, as an FTS5 query: each a quoted word beginning.
    static QString fullTextQuery(const QString& words);

private:
    void createSchema(HistoryJournal journal);
    static void unindex(const QSqlDatabase& db, qint64 id, const QString& text);
    static void index(const QSqlDatabase& db, qint64 id, const QString& text);
    void setUpFullText(Search search);
    std::vector<HistoryLine> linesOf(QSqlQuery& query) const;
    std::vector<HistoryLine> withPeer(const QString& own, const QString& peer, const char* ids,
                                      const QVariantList& values) const;

    QString connection_;
    bool fullText_ = false;
    HistoryJournal journal_ = HistoryJournal::Wal;
};

// Where the history of this user lives: the application data place (Linux
// ~/.local/share/xuma, Windows AppData\Roaming\xuma), file history.sqlite.
QString defaultHistoryPath();

}  // namespace xuma
