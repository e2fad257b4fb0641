#include "Tray.h"

#include "Arrivals.h"
#include "Controls.h"
#include "DesktopNotifier.h"
#include "DuelSession.h"
#include "Handshake.h"
#include "Notices.h"
#include "SettingsDialog.h"
#include "Unit1.h"
#include "UserSettings.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include <cstdio>
#include <utility>

namespace xuma {

namespace {
// What the icon's red disc says: the number of unread lines, "99+" beyond; none without any.
QString badge(int count)
{
    if (count == 0)
        return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

// The program's icon with the badge on a red disc in its lower right corner.
QIcon iconWithBadge(const QPixmap& base, const QString& badge)
{
    if (badge.isEmpty())
        return QIcon(base);
    QPixmap pixmap = base;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(24, 24, 40, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd0, 0x20, 0x20));
    painter.drawEllipse(disc);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(badge.size() > 2 ? 16 : 26);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, badge);
    return QIcon(pixmap);
}

// The names in the tooltip as they are. Windows shows a tray tooltip as plain text by itself; Qt
// shows it elsewhere as a tool tip of its own, which takes anything that looks like markup for it.
QString shownInTray(const QString& toolTip)
{
#ifdef Q_OS_WIN
    return toolTip;
#else
    return plainToolTip(toolTip);
#endif
}

// With XUMA_TRAY_TRACE set, every tooltip the icon gets also goes to the error output: the only
// way a test of the real program reads what a tray host shows only when the mouse rests on it.
void trace(const QString& toolTip)
{
    static const bool on = qEnvironmentVariableIsSet("XUMA_TRAY_TRACE");
    if (!on)
        return;
    std::fprintf(stderr, "tray: %s\n", toolTip.toUtf8().constData());
    std::fflush(stderr);
}
}  // namespace

Tray::Tray(Messenger& messenger, TForm1& form, UserSettings& settings)
    : messenger_(messenger), form_(form), settings_(settings), menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>()),
      baseIcon_(QPixmap(QStringLiteral(":/xuma.png")).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation))
{
    buildMenu();
    setNotifier(makeDesktopNotifier(*icon_));
    connect(&notices_, &NoticeQueue::due, this, [this](const Notice& notice) {
        notifier_->show(QByteArray::fromStdString(notice.peer), notice.title, notice.body);
    });
    wireForm();
    icon_->setContextMenu(menu_.get());
    showUnread();
    // Also without a tray: Qt docks the icon when a tray turns up later. A platform without a
    // screen never has one.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        icon_->show();
}

Tray::~Tray() = default;

void Tray::buildMenu()
{
    ui.showWindow = named(menu_->addAction(QStringLiteral("Show xuma"), &form_, &TForm1::endHiding), "showWindow");
    ui.hideWindow = named(menu_->addAction(QStringLiteral("Hide"), &form_, &QWidget::hide), "hideWindow");
    menu_->addSeparator();
    ui.gameSwitch = named(menu_->addAction(QStringLiteral("Game Invitation")), "gameSwitch");
    ui.gameSwitch->setCheckable(true);
    connect(ui.gameSwitch, &QAction::triggered, this, [this](bool on) {
        form_.setGameSwitch(on);
        showGameSwitch();
    });
    ui.settings = named(menu_->addAction(QStringLiteral("Settings..."), this, &Tray::openSettings), "settings");
    menu_->addSeparator();
    // Like the close box: signs out, then the program ends.
    ui.quit = named(menu_->addAction(QStringLiteral("Quit"), &form_, &QWidget::close), "quit");
    connect(menu_.get(), &QMenu::aboutToShow, this, &Tray::showGameSwitch);

    QAction* listSettings = named(form_.addMenuItem(QStringLiteral("Settings...")), "listSettings");
    connect(listSettings, &QAction::triggered, this, &Tray::openSettings);
}

void Tray::wireForm()
{
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            form_.endHiding();
    });
    connect(&messenger_.inbound(), &Inbound::recordsArrived, this, &Tray::arrived);
    connect(&form_, &TForm1::signInCompleted, this, &Tray::showUnread);
    connect(&form_, &TForm1::signedOutElsewhere, this, &Tray::showUnread);
    connect(&form_, &TForm1::ended, icon_.get(), &QSystemTrayIcon::hide);
    connect(&messenger_.duel(), &DuelSession::handshakeChanged, this, &Tray::showGameSwitch);
    connect(&form_, &TForm1::currentConversationChanged, this, &Tray::viewingChanged);
    form_.installEventFilter(this);
}

bool Tray::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &form_) {
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
            viewingChanged();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QString Tray::toolTip() const
{
    return unread_.toolTip(messenger_.session().signedIn() ? messenger_.session().name() : std::string());
}

void Tray::setNotifier(std::unique_ptr<DesktopNotifier> notifier)
{
    notifier_ = std::move(notifier);
    connect(notifier_.get(), &DesktopNotifier::clicked, this, &Tray::openConversation);
}

void Tray::viewingChanged()
{
    followViewing();
    showUnread();
}

void Tray::followViewing()
{
    const bool looking = form_.isVisible() && !form_.isMinimized() && form_.isActiveWindow();
    unread_.setViewing(looking ? messenger_.conversations().current() : std::string());
    unread_.keepOnly([this](const std::string& peer) { return messenger_.conversations().find(peer).has_value(); });
}

// The window has shown what arrived; what the user did not see counts, and while the window is
// not the active one the desktop tells who wrote.
void Tray::arrived(const std::vector<ReceivedLine>& records)
{
    followViewing();
    unread_.arrived(records);
    showUnread();
    if (form_.isActiveWindow() || !settings_.notificationsOn())
        return;
    notices_.add(records, settings_.notificationsShowText());
}

void Tray::showUnread()
{
    const QString text = toolTip();
    if (text == shownToolTip_)
        return;
    shownToolTip_ = text;
    icon_->setToolTip(shownInTray(text));
    // A flood changes the tooltip with every slice, the icon only while its number does.
    const QString now = badge(unread_.count());
    if (now != shownBadge_) {
        shownBadge_ = now;
        icon_->setIcon(iconWithBadge(baseIcon_, now));
    }
    trace(text);
}

// A click on a notice: the window comes back, the keyboard with it, on the sender's
// conversation, opened again when the user closed it meanwhile.
void Tray::openConversation(const QByteArray& peer)
{
    form_.endHiding();
    form_.showConversationWith(peer.toStdString());
}

void Tray::addItems(const QList<QAction*>& items)
{
    menu_->insertActions(ui.settings, items);
}

void Tray::showGameSwitch()
{
    const Handshake& handshake = messenger_.duel().handshake();
    ui.gameSwitch->setChecked(handshake.switchOn());
    ui.gameSwitch->setEnabled(messenger_.session().signedIn() && handshake.switchFree());
}

void Tray::openSettings()
{
    if (!settingsDialog_)
        settingsDialog_ = std::make_unique<SettingsDialog>(settings_);
    settingsDialog_->show();
    settingsDialog_->raise();
    settingsDialog_->activateWindow();
}

}  // namespace xuma
