#pragma once
// The one place where screen text and file bytes meet. The shared files hold Windows-1252, so
// instances on Windows and Linux read each other's names and lines.
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace xuma {

// Windows-1252 bytes for a line of a shared file: characters the code page lacks become "?",
// line breaks become blanks and NUL is dropped, so a pasted text stays one line.
std::string toFileText(const QString& text);

QString fromFileText(const std::string& bytes);

// The text as toFileText writes it, still as screen text: each line break one blank (a CR LF
// too), NUL dropped. A field shows what will go out.
QString asOneLine(const QString& text);

// A name as the online list and the conversation list show it: whole, or its beginning
// (limits::kShownNameLength) and "…" when it is too long. Names are still looked up and compared whole.
QString shownName(const std::string& name);

// Paths, in the form the store opens them with: UTF-8 on Windows, where it uses the wide file
// API, so a folder named in any script works; the file system's own bytes elsewhere.
std::string toPathBytes(const QString& path);
QString fromPathBytes(const std::string& bytes);

// True when the character has a byte of its own in the files' code page, so it is written as
// itself and not as "?".
bool inFileCodePage(QChar c);

// A stretch of a text, in UTF-16 units.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The characters of the text that would go out as "?", one range each (two units for a
// character outside the basic plane, which goes out as one "?").
std::vector<TextRange> outsideFileCodePage(const QString& text);

}  // namespace xuma
