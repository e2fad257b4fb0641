#include "FileText.h"

#include "store/Lines.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace xuma {

namespace {
const char* const kCodePage = "windows-1252";
// What the encoder writes for a character the code page does not have.
constexpr char kSubstitute = '\x1A';
}

std::string toFileText(const QString& text)
{
    QStringEncoder encode(kCodePage);
    QByteArray bytes = encode(text);
    std::string out = store::cleanLine(std::string_view(bytes.constData(), bytes.size()));
    for (char& c : out) {
        if (c == kSubstitute)
            c = '?';
    }
    return out;
}

QString fromFileText(const std::string& bytes)
{
    QStringDecoder decode(kCodePage);
    return decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

bool inFileCodePage(QChar c)
{
    // A round trip: the encoder writes a substitute, or a look-alike, for what it lacks.
    return !c.isSurrogate() && fromFileText(toFileText(QString(c))) == QString(c);
}

std::string toPathBytes(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toUtf8().toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString fromPathBytes(const std::string& bytes)
{
    const QByteArray raw = QByteArray::fromStdString(bytes);
#ifdef Q_OS_WIN
    return QString::fromUtf8(raw);
#else
    return QFile::decodeName(raw);
#endif
}

} // namespace xuma
