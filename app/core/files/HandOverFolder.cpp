#include "HandOverFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace xuma::handOver {

namespace {
constexpr qsizetype kNameLength = 32;
constexpr QChar kTemporaryMark = u'~';
}  // namespace

QString folderIn(const QString& dataFolder)
{
    QString folder = QDir::fromNativeSeparators(dataFolder);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("files/");
}

QString newName()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString name;
    for (quint32 word : words)
        name += QStringLiteral("%1").arg(word, 8, 16, QChar(u'0'));
    return name;
}

bool isName(QStringView name)
{
    if (name.size() != kNameLength)
        return false;
    for (QChar c : name) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

bool isTemporary(QStringView name)
{
    return name.startsWith(kTemporaryMark) && isName(name.mid(1));
}

QString temporaryFor(const QString& name)
{
    return kTemporaryMark + name;
}

bool expired(QStringView fileName, const QDateTime& modified, const QDateTime& now)
{
    const auto age = std::chrono::milliseconds(modified.msecsTo(now));
    if (isName(fileName))
        return age > kKeptFor;
    return isTemporary(fileName) && age > kTemporaryKeptFor;
}

int removeExpired(const QString& dataFolder, const QDateTime& now, int mostLookedAt)
{
    // Plain files only, links not followed: a link in the folder is not the program's.
    QDirIterator entries(folderIn(dataFolder), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int removed = 0;
    for (int looked = 0; looked < mostLookedAt && entries.hasNext(); ++looked) {
        entries.next();
        const QFileInfo file = entries.fileInfo();
        if (file.isSymLink() || !expired(file.fileName(), file.lastModified(), now))
            continue;
        if (QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}

bool remove(const QString& dataFolder, const QString& name)
{
    if (!isName(name))
        return false;
    return QFile::remove(folderIn(dataFolder) + name);
}

}  // namespace xuma::handOver
