#pragma once
// The one place where screen text and file bytes meet. The shared files hold Windows-1252, so
// instances on Windows and Linux read each other's names and lines.
#include <QString>

#include <string>

namespace xuma {

// Windows-1252 bytes for a line of a shared file: characters the code page lacks become "?",
// line breaks become blanks and NUL is dropped, so a pasted text stays one line.
std::string toFileText(const QString& text);

QString fromFileText(const std::string& bytes);

// Paths, in the form the store opens them with: UTF-8 on Windows, where it uses the wide file
// API, so a folder named in any script works; the file system's own bytes elsewhere.
std::string toPathBytes(const QString& path);
QString fromPathBytes(const std::string& bytes);

// True when the character has a byte of its own in the files' code page, so it is written as
// itself and not as "?".
bool inFileCodePage(QChar c);

} // namespace xuma
