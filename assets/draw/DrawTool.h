#pragma once
// What the two drawing programs share: the standard sixteen colours that every picture and the
// icon are drawn in, and the frame of a program that writes its files into one folder.
#include <QColor>
#include <QDir>
#include <QString>

#include <array>
#include <cstdio>
#include <exception>
#include <functional>

namespace xuma::draw {

// The standard sixteen colours, in their usual order.
inline const QColor Black(0x00, 0x00, 0x00);
inline const QColor Maroon(0x80, 0x00, 0x00);
inline const QColor Green(0x00, 0x80, 0x00);
inline const QColor Olive(0x80, 0x80, 0x00);
inline const QColor Navy(0x00, 0x00, 0x80);
inline const QColor Purple(0x80, 0x00, 0x80);
inline const QColor Teal(0x00, 0x80, 0x80);
inline const QColor Grey(0x80, 0x80, 0x80);
inline const QColor Silver(0xC0, 0xC0, 0xC0);
inline const QColor Red(0xFF, 0x00, 0x00);
inline const QColor Lime(0x00, 0xFF, 0x00);
inline const QColor Yellow(0xFF, 0xFF, 0x00);
inline const QColor Blue(0x00, 0x00, 0xFF);
inline const QColor Fuchsia(0xFF, 0x00, 0xFF);
inline const QColor Aqua(0x00, 0xFF, 0xFF);
inline const QColor White(0xFF, 0xFF, 0xFF);

inline const std::array<QColor, 16> Palette = {Black, Maroon, Green, Olive, Navy,   Purple, Teal, Grey,
                                               Silver, Red, Lime, Yellow, Blue, Fuchsia, Aqua, White};

// The program's main: hands `write` the folder that the one argument names. Returns the exit
// status: 2 for a wrong call or a folder that does not exist, 1 when a file could not be made.
inline int writeInto(int argc, char** argv, const std::function<void(const QDir&)>& write)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists()) {
        std::fprintf(stderr, "no such folder: %s\n", argv[1]);
        return 2;
    }
    try {
        write(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace xuma::draw
