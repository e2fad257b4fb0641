#include "DesktopNotifier.h"

#include <QFileInfo>
#include <QSystemTrayIcon>

#ifdef XUMA_WITH_DBUS
#include "FreedesktopNotifier.h"
#endif

namespace xuma {

namespace {
// The tray's message: a notification of its own on Windows. The icon says which notice was
// clicked only as "the last one", which is the one the user sees.
class TrayMessageNotifier : public DesktopNotifier {
public:
    explicit TrayMessageNotifier(QSystemTrayIcon& tray) : tray_(tray)
    {
        connect(&tray, &QSystemTrayIcon::messageClicked, this, [this] { emit clicked(lastKey_); });
    }

    void show(const QByteArray& key, const QString& title, const QString& body) override
    {
        lastKey_ = key;
        tray_.showMessage(title, body, QSystemTrayIcon::Information);
    }

private:
    QSystemTrayIcon& tray_;
    QByteArray lastKey_;
};
}  // namespace

std::unique_ptr<DesktopNotifier> makeDesktopNotifier(QSystemTrayIcon& tray)
{
#ifdef XUMA_WITH_DBUS
    Q_UNUSED(tray);
    return std::make_unique<FreedesktopNotifier>();
#else
    return std::make_unique<TrayMessageNotifier>(tray);
#endif
}

bool desktopHasSessionBus()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
           (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
}

}  // namespace xuma
