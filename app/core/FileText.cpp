#include "FileText.h"

#include "Limits.h"

#include "store/Lines.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

namespace xuma {

namespace {
const char* const kCodePage = "windows-1252";

// Qt knows Windows-1252 only through ICU, which the static Qt of xuma.exe is built without: there
// the code page is this, exactly as ICU decodes it (Latin-1 but for 0x80-0x9F, whose five unused
// bytes stay control characters, as on Windows itself).
QString withoutIcu(int byte)
{
    static constexpr char16_t k80To9F[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                             0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return QString(QChar(byte >= 0x80 && byte < 0xA0 ? k80To9F[byte - 0x80] : char16_t(byte)));
}

// The code page as two tables, made once with Qt's own converter: opening a converter costs far
// more than converting a line, and the poll converts every name and line it receives.
struct CodePage {
    char16_t characterOf[256];
    QHash<char16_t, char> byteOf;  // every character the code page has, but for ASCII

    CodePage()
    {
        QStringDecoder decode(kCodePage);
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString decoded = decode.isValid() ? decode(QByteArrayView(&byte, 1)) : withoutIcu(b);
            characterOf[b] = decoded.size() == 1 ? decoded.at(0).unicode() : char16_t(0xFFFD);
            if (b >= 0x80 && characterOf[b] != 0xFFFD && characterOf[b] != 0x1A)
                byteOf.insert(characterOf[b], byte);
        }
    }
};

const CodePage& codePage()
{
    static const CodePage table;  // read-only once made, so every thread may use it
    return table;
}

// The byte for a character, '?' for one the code page lacks.
char byteFor(char16_t c)
{
    if (c < 0x80)
        return static_cast<char>(c);
    return codePage().byteOf.value(c, '?');
}
}  // namespace

std::string toFileText(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pasted CR LF is one line break, so one blank.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        // A character outside the basic plane is one "?", not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        bytes += c.isSurrogate() ? '?' : byteFor(c.unicode());
    }
    return store::cleanLine(bytes);
}

QString asOneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;
        if (c == u'\r' || c == u'\n')
            line += u' ';
        else if (c != u'\0')
            line += c;
    }
    return line;
}

QString fromFileText(const std::string& bytes)
{
    const CodePage& table = codePage();
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(table.characterOf[static_cast<unsigned char>(byte)]);
    return text;
}

QString shownName(const std::string& name)
{
    if (name.size() <= limits::kShownNameLength)
        return fromFileText(name);
    return fromFileText(name.substr(0, limits::kShownNameLength)) + QChar(0x2026);
}

bool inFileCodePage(QChar c)
{
    return !c.isSurrogate() && (c.unicode() < 0x80 || codePage().byteOf.contains(c.unicode()));
}

std::vector<TextRange> outsideFileCodePage(const QString& text)
{
    std::vector<TextRange> outside;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inFileCodePage(c))
            continue;
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        outside.push_back({i, pair ? 2 : 1});
        if (pair)
            ++i;
    }
    return outside;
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

}  // namespace xuma
