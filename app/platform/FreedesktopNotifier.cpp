/*
 * Shows notices through asynchronous D-Bus calls and ties the caller's keys to the ids the service
 * hands out. show sends the known id back so that the notice is replaced, and the reply stores the
 * current one. The service's signals carry only an id, so the slots search the same table
 * backwards for the key.
 */
#include "FreedesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace xuma {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kOpen = QStringLiteral("default");

}  // namespace

// A connection name that was never opened gives a disconnected object, so sessionBus() is not
// touched without a bus and show returns early.
FreedesktopNotifier::FreedesktopNotifier(QObject* parent)
    : DesktopNotifier(parent),
      bus_(desktopHasSessionBus() ? QDBusConnection::sessionBus() : QDBusConnection(QStringLiteral("xuma-no-bus")))
{
    if (!bus_.isConnected())
        return;
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
    // Until the answer arrives, and also after an error reply, markup_ stays false and bodies go
    // out unescaped.
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"))),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QStringList> reply = *call;
        markup_ = reply.isValid() && reply.value().contains(QStringLiteral("body-markup"));
        call->deleteLater();
    });
}

void FreedesktopNotifier::show(const QByteArray& key, const QString& title, const QString& body)
{
    if (!bus_.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints = {{QStringLiteral("category"), QStringLiteral("im.received")},
                               {QStringLiteral("desktop-entry"), QStringLiteral("xuma")}};
    // The order and the integer types form the call's D-Bus signature. An id of 0 asks for a new
    // notice, and -1 leaves the expiry time to the service.
    notify << QStringLiteral("xuma") << idByKey_.value(key, 0u) << QString() << title
           << (markup_ ? body.toHtmlEscaped() : body) << QStringList{kOpen, QStringLiteral("Open")} << hints
           << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isValid())
            idByKey_.insert(key, reply.value());
        call->deleteLater();
    });
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString& action)
{
    // For an id not in the table key() returns an empty key, which the contains check below then
    // rejects; the signal may concern another program's notice.
    const QByteArray key = idByKey_.key(id);
    if (action == kOpen && idByKey_.contains(key))
        emit clicked(key);
}

void FreedesktopNotifier::onClosed(uint id, uint /*reason*/)
{
    // Once the entry is gone, the next show for that key sends 0 and opens a new notice.
    idByKey_.remove(idByKey_.key(id));
}

}  // namespace xuma
