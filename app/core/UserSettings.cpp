#include "UserSettings.h"

#include "FileTransfer.h"

#include <QDir>
#include <QFileInfo>

namespace xuma {

namespace {
constexpr const char* kHistoryOn = "history/on";
constexpr const char* kNotificationsOn = "notifications/on";
constexpr const char* kNotificationsShowText = "notifications/showText";
constexpr const char* kFileSizeLimit = "files/sizeLimit";
}  // namespace

UserSettings::UserSettings(QObject* parent)
    : QObject(parent), settings_(QSettings::IniFormat, QSettings::UserScope, "xuma", "xuma")
{
    // The folder, not the file: the file is written anew and renamed into place.
    const QString folder = QFileInfo(settings_.fileName()).absolutePath();
    QDir().mkpath(folder);
    folder_.addPath(folder);
    connect(&folder_, &QFileSystemWatcher::directoryChanged, this, &UserSettings::reread);
}

std::array<bool, 3> UserSettings::values() const
{
    return {historyOn(), notificationsOn(), notificationsShowText()};
}

void UserSettings::reread()
{
    const auto before = values();
    const auto limitBefore = fileSizeLimit();
    settings_.sync();
    if (values() != before || fileSizeLimit() != limitBefore)
        emit changed();
}

bool UserSettings::value(const char* key, bool fallback) const
{
    return settings_.value(key, fallback).toBool();
}

void UserSettings::setValue(const char* key, bool on)
{
    if (settings_.contains(key) && settings_.value(key).toBool() == on)
        return;
    settings_.setValue(key, on);
    settings_.sync();
    emit changed();
}

bool UserSettings::historyOn() const
{
    return value(kHistoryOn, true);
}
void UserSettings::setHistoryOn(bool on)
{
    setValue(kHistoryOn, on);
}

bool UserSettings::notificationsOn() const
{
    return value(kNotificationsOn, true);
}
void UserSettings::setNotificationsOn(bool on)
{
    setValue(kNotificationsOn, on);
}

bool UserSettings::notificationsShowText() const
{
    return value(kNotificationsShowText, true);
}
void UserSettings::setNotificationsShowText(bool on)
{
    setValue(kNotificationsShowText, on);
}

std::uint64_t UserSettings::fileSizeLimit() const
{
    bool ok = false;
    const qulonglong bytes = settings_.value(kFileSizeLimit).toULongLong(&ok);
    return ok && bytes > 0 ? std::uint64_t(bytes) : kDefaultFileSizeLimit;
}

void UserSettings::setFileSizeLimit(std::uint64_t bytes)
{
    if (bytes == fileSizeLimit())
        return;
    settings_.setValue(kFileSizeLimit, qulonglong(bytes));
    settings_.sync();
    emit changed();
}

}  // namespace xuma
