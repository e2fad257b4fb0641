#pragma once
// Desktop notifications: the desktop's own notices beside whatever the user is doing, which
// never take the keyboard. Linux: the freedesktop notification service over D-Bus (Qt's own
// tray balloon is drawn by the program itself under an XEmbed tray and reaches no notification
// service). Windows: the tray icon's message.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QSystemTrayIcon;

namespace xuma {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A notice with a title and a body; a later one with the same key takes its place where
    // the desktop allows it, so a flood from one sender shows as one notice.
    virtual void show(const QByteArray& key, const QString& title, const QString& body) = 0;

signals:
    // The user clicked the notice shown under this key.
    void clicked(const QByteArray& key);
};

// The notice this desktop shows. Under Windows it needs the tray icon, which must outlive it.
std::unique_ptr<DesktopNotifier> makeDesktopNotifier(QSystemTrayIcon& tray);

// Whether the desktop has a session bus: an address for it, or the bus of the user's session in
// the runtime folder. Without one, the bus library would start a bus for this program alone
// (X11 autolaunch) as soon as anything looks on it: no tray or notification service is ever on
// that bus, and it outlives the program.
bool desktopHasSessionBus();

}  // namespace xuma
