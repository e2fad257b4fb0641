/*
 * Turns an offered file into one chat line and back, and rewrites file names so that they can be
 * saved under. formatOffer writes a readable sentence followed by a bracketed tag of words parted
 * by blanks; parseOffer finds the same pieces again and refuses the whole record as soon as one
 * does not fit. ownLineFor goes through parseOffer to reword a line for its sender. The two
 * directions share no state, only the constants of the wording, so a change to one of those must
 * suit both.
 */
#include "FileOffer.h"

#include "FileText.h"
#include "HandOverFolder.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace xuma {

namespace {
constexpr std::string_view kLead = "sent you a file: ";
// Does not begin as kLead does, so parseOffer never takes a sender's own line for an offer.
constexpr std::string_view kOwnLead = "sent a file: ";
constexpr std::string_view kTagOpen = " [xuma-file ";
constexpr std::string_view kEscapedLead = "utf8:";

// Characters that no file name of Windows may hold; Linux takes them, but the file may travel on.
const QString kForbiddenInNames = QStringLiteral("<>:\"/\\|?*");
// In UTF-16 units, extension included; below kLongestName, so a name from offerName passes
// parseOffer's length test.
constexpr qsizetype kLongestSavedName = 200;
constexpr qsizetype kLongestKeptExtension = 16;

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0);
}

// What a name may not be to be taken from an offer at all: a path, a drive or a device path, a
// control character, nothing.
bool acceptableOfferedName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.size() > offerLimits::kLongestName)
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || isControl(c))
            return false;
    }
    return true;
}

// An empty text passes, so the caller checks the length as well.
bool isLowerHex(std::string_view text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::optional<std::uint64_t> parseSize(std::string_view digits)
{
    // kLargestSize, 1099511627776, has 13 digits, so nothing longer can be valid. A leading zero
    // is refused, which leaves each size the one spelling that formatOffer writes.
    if (digits.empty() || digits.size() > 13 || (digits.size() > 1 && digits.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end must be reached too: from_chars reads "12a" as 12 and reports no error.
    if (error != std::errc() || end != digits.data() + digits.size() || value > offerLimits::kLargestSize)
        return std::nullopt;
    return value;
}

// The name from its escaped form: only unreserved characters and whole escapes, valid UTF-8.
std::optional<QString> unescapeName(std::string_view escaped)
{
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == '%') {
            // Two digits must follow the percent sign: "%4" at the end of the text is refused,
            // "%41" is taken.
            if (i + 2 >= escaped.size() || !std::isxdigit(static_cast<unsigned char>(escaped[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(escaped[i + 2])))
                return std::nullopt;
            i += 2;
        } else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_' && c != '~') {
            return std::nullopt;
        }
    }
    const QByteArray utf8 = QByteArray::fromPercentEncoding(QByteArray(escaped.data(), qsizetype(escaped.size())));
    // Stateless, so that a character cut off at the end counts as an error instead of waiting for
    // more bytes.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = decode(utf8);
    if (decode.hasError())
        return std::nullopt;
    return name;
}

// Keeps empty words: a doubled or trailing blank yields one more, so parseOffer sees a wrong count
// or an empty field and refuses the record.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        found.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return found;
}

bool isReservedDevice(const QString& name)
{
    // The part before the first dot, as Windows reads it: "con.txt" is the console too.
    QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|(COM|LPT)[0-9\u00B9\u00B2\u00B3])$"));
    return device.match(stem).hasMatch();
}

// Cut to the length every file system takes, keeping a short extension, never between the two
// halves of a character outside the basic plane.
QString cutToLength(const QString& name)
{
    if (name.size() <= kLongestSavedName)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > 0 && name.size() - dot <= kLongestKeptExtension ? name.mid(dot) : QString();
    // The extension counts towards the limit: 250 units ending in ".pdf" keep 196 and the 4 of the
    // extension.
    qsizetype keep = kLongestSavedName - extension.size();
    if (name.at(keep - 1).isHighSurrogate())
        --keep;
    return name.left(keep) + extension;
}
}  // namespace

std::string formatOffer(const FileOffer& offer)
{
    std::string payload(kLead);
    payload += toFileText(offer.name);
    payload += ", " + toFileText(sizeText(offer.size));
    payload += kTagOpen;
    payload += offer.handOver.toStdString() + ' ' + std::to_string(offer.size) + ' ' + offer.sha256Hex.toStdString();
    // Percent escapes turn a blank into "%20", so the name stays a single word of the tag.
    if (!outsideFileCodePage(offer.name).empty())
        payload += ' ' + std::string(kEscapedLead) + QUrl::toPercentEncoding(offer.name).toStdString();
    payload += ']';
    return payload;
}

std::optional<FileOffer> parseOffer(std::string_view payload)
{
    if (payload.size() > offerLimits::kLongestRecord || !payload.starts_with(kLead) || !payload.ends_with(']'))
        return std::nullopt;
    // The last tag counts, since the name before it may contain the same text. The blank that ends
    // kLead can also be the one that begins kTagOpen: the tag is then found at 16, before the
    // lead's end at 17, and the length of the readable part would wrap around.
    const std::size_t tag = payload.rfind(kTagOpen);
    if (tag == std::string_view::npos || tag < kLead.size())
        return std::nullopt;
    // The readable part: the name, ", " and the size as a person reads it.
    const std::string_view readable = payload.substr(kLead.size(), tag - kLead.size());
    // Searched from the end because a name may hold ", " itself: "a, b.txt, 2.1 MB" gives "a,
    // b.txt". The size read here is not used; the exact one comes from the tag.
    const std::size_t comma = readable.rfind(", ");
    if (comma == std::string_view::npos || comma == 0)
        return std::nullopt;
    // kTagOpen ends in a blank and the payload in ']', so the two cannot overlap and the length is
    // never negative.
    const std::string_view inside = payload.substr(tag + kTagOpen.size(), payload.size() - tag - kTagOpen.size() - 1);
    const std::vector<std::string_view> parts = words(inside);
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    FileOffer offer;
    const std::optional<std::uint64_t> size = parseSize(parts[1]);
    if (!handOver::isName(QString::fromLatin1(parts[0].data(), qsizetype(parts[0].size()))) || !size ||
        parts[2].size() != 64 || !isLowerHex(parts[2]))
        return std::nullopt;
    offer.handOver = QString::fromLatin1(parts[0].data(), qsizetype(parts[0].size()));
    offer.size = *size;
    offer.sha256Hex = QByteArray(parts[2].data(), 64);
    if (parts.size() == 4) {
        if (!parts[3].starts_with(kEscapedLead))
            return std::nullopt;
        const std::optional<QString> name = unescapeName(parts[3].substr(kEscapedLead.size()));
        if (!name)
            return std::nullopt;
        offer.name = *name;
    } else {
        offer.name = fromFileText(std::string(readable.substr(0, comma)));
    }
    // Tested after unescaping, so "%2F" is caught as a slash. This only refuses: "con.txt" and
    // ".profile" pass, and are replaced only in safeSaveName.
    if (!acceptableOfferedName(offer.name))
        return std::nullopt;
    return offer;
}

std::string ownLineFor(const std::string& payload)
{
    const std::optional<FileOffer> offer = parseOffer(payload);
    if (!offer)
        return payload;
    return std::string(kOwnLead) + toFileText(offer->name) + ", " + toFileText(sizeText(offer->size));
}

QString receivedLineFor(const FileOffer& offer)
{
    return QString::fromLatin1(kLead.data(), qsizetype(kLead.size())) + offer.name + QStringLiteral(", ") +
           sizeText(offer.size);
}

QString offerName(const QString& fileName)
{
    return safeSaveName(fileName);
}

// The order of the steps matters: each works on what the one before left, and the cut comes last
// so that an added "_" counts towards the length.
QString safeSaveName(const QString& offered)
{
    QString name;
    name.reserve(offered.size());
    for (QChar c : offered) {
        const bool layout = c.category() == QChar::Other_Format;
        name += kForbiddenInNames.contains(c) || isControl(c) || layout ? QChar(u'_') : c;
    }
    // Windows drops trailing dots and blanks, so "a.exe." would open as "a.exe".
    while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' '))
        name.chop(1);
    // Before the test for a dot, so that " .profile" becomes "_profile" and not a hidden file.
    while (!name.isEmpty() && name.front() == u' ')
        name.remove(0, 1);
    if (name.startsWith(u'.'))
        name[0] = u'_';
    // Reached by names made only of dots and blanks, such as "..".
    if (name.isEmpty())
        return QStringLiteral("file");
    if (isReservedDevice(name))
        name.prepend(u'_');
    return cutToLength(name);
}

QString sizeText(std::uint64_t bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // Stops at the last unit, so larger sizes stay in TB. 1536 bytes give "1.5 KB"; 3 MB passes
    // through 3072 KB and gives "3.0 MB".
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

}  // namespace xuma
