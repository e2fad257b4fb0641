#pragma once
// The freedesktop notification service (org.freedesktop.Notifications) on the session bus. Every
// call is asynchronous: a slow or missing service never holds up the window. Without a session
// bus there are no notices; none is started for them.
#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QHash>

namespace xuma {

class FreedesktopNotifier : public DesktopNotifier {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QObject* parent = nullptr);

    void show(const QByteArray& key, const QString& title, const QString& body) override;

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    bool markup_ = false;              // the service reads the body as markup
    QHash<QByteArray, uint> idByKey_;  // the notices on screen
};

}  // namespace xuma
