#pragma once
// A file offered to a peer: the one record that tells the receiver a file waits for it in the
// hand-over folder. Its payload is an ordinary chat line, so a copy that knows nothing of files
// shows it as it is and its user still reads who sent what:
//
//   sent you a file: report.pdf, 2.1 MB [xuma-file <hand-over name> <bytes> <sha-256>]
//
// A name with characters that Windows-1252 lacks shows them as "?" in the readable part, and the
// name goes whole, as UTF-8 in percent escapes, as a fifth word inside the brackets ("utf8:...").
// Whatever arrives is text from anyone who can write the share: the name is only ever shown and
// turned into a safe local name, the hand-over name only ever looked up in the hand-over folder.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xuma {

struct FileOffer {
    QString name;  // the sent file's own name, no folder
    std::uint64_t size = 0;
    QByteArray sha256Hex;  // 64 lowercase hex digits
    QString handOver;      // the file's name in the hand-over folder
    friend bool operator==(const FileOffer&, const FileOffer&) = default;
};

namespace offerLimits {
// No offer names a larger file: a size beyond this is not a real file of an office.
inline constexpr std::uint64_t kLargestSize = 1ull << 40;
// The longest name an offer carries, in UTF-16 units, as file systems allow.
inline constexpr qsizetype kLongestName = 255;
// No offer record is longer: the longest name, escaped, and the rest fit well within.
inline constexpr std::size_t kLongestRecord = 4096;
}  // namespace offerLimits

// The payload for the offer, in the files' code page. The name must be one that parseOffer takes
// (offerName makes one of any file name).
std::string formatOffer(const FileOffer& offer);

// The offer that a payload carries; nothing for a payload that is not one, and for one that no
// copy of the program writes: a name with a folder, a drive, a control character or none at all,
// a hand-over name not of the hand-over form, a size beyond kLargestSize, a broken hash, an
// overlong record.
std::optional<FileOffer> parseOffer(std::string_view payload);

// A payload as its sender's own conversation and history show it: an offer in the sender's
// words ("sent a file: report.pdf, 2.1 MB"), in the files' code page; any other payload as it is.
// The record itself goes out unchanged, worded for its receiver.
std::string ownLineFor(const std::string& payload);

// An offer as the receiver's conversation and history show it: in its sender's words, with the
// name and size the offer itself carries, and without the part meant for the program. The
// readable part of a record is anybody's text and could name another file than the one offered.
QString receivedLineFor(const FileOffer& offer);

// A file name as the offer carries it: the name of a local file made safe to show and to save
// under (safeSaveName), so that an honest offer is never refused.
QString offerName(const QString& fileName);

// The name a received file is saved under: the offered name with whatever a file system of
// Windows or Linux would read as a folder, a drive, a device or a hidden file replaced, control
// and layout characters (such as a right-to-left override that hides the real extension) too,
// trailing dots and blanks dropped, cut to a length every file system takes with its extension
// kept; "file" when nothing is left.
QString safeSaveName(const QString& offered);

// A size as a person reads it: "512 bytes", "2.1 MB".
QString sizeText(std::uint64_t bytes);

}  // namespace xuma
