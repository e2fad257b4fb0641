/*
 * Stores raw record bytes in one file per name and keeps no copy in memory, so each call goes to
 * the disk afresh. Reading, checking, forgetting and writing all find the file through pathFor.
 * add is an insert at the end; insert reads what waits, splices the new bytes in and replaces the
 * file. A failed write surfaces as WaitingError, which leftoversWaitFor turns into false.
 */
#include "WaitingRecords.h"

#include "HistoryStore.h"
#include "store/Inbox.h"
#include "store/Names.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace xuma {

WaitingRecords::WaitingRecords(QString folder) : folder_(std::move(folder)) {}

// A name may hold any byte of the code page and be as long as a line: the file is named by a
// digest of its key, the same for every spelling of the name.
QString WaitingRecords::pathFor(const std::string& name) const
{
    const std::string key = store::nameKey(name);
    const QByteArray digest = QCryptographicHash::hash(QByteArray(key.data(), static_cast<qsizetype>(key.size())),
                                                       QCryptographicHash::Sha256);
    // Half of the 64 hex digits are kept, so the file name has 40 characters however long the name
    // is.
    return folder_ + QStringLiteral("/waiting-") + QString::fromLatin1(digest.toHex().left(32));
}

std::string WaitingRecords::read(const std::string& name) const
{
    QFile file(pathFor(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    std::string records(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Bytes past the last whole record are dropped here, so insert, which builds on this result,
    // does not write them back.
    records.resize(store::wholeRecordsEnd(records));
    return records;
}

bool WaitingRecords::any(const std::string& name) const
{
    // Only the size is looked at: a file emptied by forget counts as nothing, but an incomplete
    // record alone still gives true although read returns nothing.
    const QFileInfo file(pathFor(name));
    return file.exists() && file.size() > 0;
}

void WaitingRecords::forget(const std::string& name) const
{
    const QString path = pathFor(name);
    // A file that cannot be removed is at least emptied, so its records are not shown again.
    if (!QFile::remove(path) && QFile::exists(path))
        QFile(path).resize(0);
}

void WaitingRecords::add(const std::string& name, std::string_view records) const
{
    insert(name, std::string::npos, records);
}

void WaitingRecords::insert(const std::string& name, std::size_t at, std::string_view records) const
{
    if (records.empty())
        return;
    if (!QDir().mkpath(folder_))
        throw WaitingError(("no folder can be made at " + folder_).toStdString());
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::string waiting = read(name);
    // With 10 bytes waiting, an `at` of 25 or the npos from add becomes 10; unclamped,
    // std::string::insert would throw std::out_of_range. The offset is not checked against record
    // boundaries.
    waiting.insert(std::min(at, waiting.size()), records);
    QSaveFile file(pathFor(name));
    // The order matters: commit runs only after every byte was accepted, and without it QSaveFile
    // leaves the old file in place.
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        file.write(waiting.data(), static_cast<qint64>(waiting.size())) == static_cast<qint64>(waiting.size()) &&
        file.commit();
    if (!written)
        throw WaitingError((file.fileName() + QStringLiteral(": ") + file.errorString()).toStdString());
    QFile::setPermissions(file.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

QString defaultWaitingPlace()
{
    return QFileInfo(defaultHistoryPath()).absolutePath();
}

std::function<bool(std::string_view records)> leftoversWaitFor(const QString& place, const std::string& name)
{
    // The closure owns its copies of the place and the name, so it can run long after this call
    // has returned.
    return [waiting = WaitingRecords(place), name](std::string_view records) {
        try {
            waiting.add(name, records);
            return true;
        } catch (const WaitingError&) {
            return false;
        }
    };
}

}  // namespace xuma
