#pragma once
// The user's own choices: kept in the user's settings place on this workstation (QSettings),
// never in the data folder, which everybody on the share can read. Every copy run by the same
// user reads the same settings; a change made here or by another copy is told through changed().
#include <QFileSystemWatcher>
#include <QObject>
#include <QSettings>

#include <array>
#include <cstdint>

namespace xuma {

class UserSettings : public QObject {
    Q_OBJECT
public:
    explicit UserSettings(QObject* parent = nullptr);

    // The local history of conversations: written and shown while on (the default).
    bool historyOn() const;
    void setHistoryOn(bool on);

    // Desktop notifications for arriving lines, buzzes and invitations (on by default).
    bool notificationsOn() const;
    void setNotificationsOn(bool on);

    // Whether a notification shows the line itself or only who wrote, for people who share a
    // screen (shown by default).
    bool notificationsShowText() const;
    void setNotificationsShowText(bool on);

    // The largest file sent through the share, in bytes (1 GB by default); 0 and what cannot be
    // read are the default.
    std::uint64_t fileSizeLimit() const;
    void setFileSizeLimit(std::uint64_t bytes);

    // Where they are kept.
    QString fileName() const { return settings_.fileName(); }

signals:
    void changed();

private:
    bool value(const char* key, bool fallback) const;
    void setValue(const char* key, bool on);
    std::array<bool, 3> values() const;
    // Another copy may have written the settings: QSettings reads them again only when asked.
    void reread();

    QSettings settings_;
    QFileSystemWatcher folder_;
};

}  // namespace xuma
