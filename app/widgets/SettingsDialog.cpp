#include "SettingsDialog.h"

#include "Controls.h"
#include "UserSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace xuma {

SettingsDialog::SettingsDialog(UserSettings& settings, QWidget* parent)
    : QDialog(parent),
      notificationsOn(named(new QCheckBox(QStringLiteral("Show desktop notifications for messages"), this),
                            "notificationsOn")),
      notificationsShowText(named(new QCheckBox(QStringLiteral("Show the message text in notifications"), this),
                                  "notificationsShowText")),
      historyOn(named(new QCheckBox(QStringLiteral("Keep a history of conversations"), this), "historyOn")),
      settings_(settings)
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(QStringLiteral("xuma settings"));
    notificationsShowText->setToolTip(QStringLiteral("Off: a notification only says who wrote, for a shared screen"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notificationsOn);
    auto* indented = new QVBoxLayout;
    indented->setContentsMargins(20, 0, 0, 0);
    indented->addWidget(notificationsShowText);
    layout->addLayout(indented);
    layout->addWidget(historyOn);
    layout->addWidget(buttons);

    connect(notificationsOn, &QCheckBox::toggled, &settings_, &UserSettings::setNotificationsOn);
    connect(notificationsShowText, &QCheckBox::toggled, &settings_, &UserSettings::setNotificationsShowText);
    connect(historyOn, &QCheckBox::toggled, &settings_, &UserSettings::setHistoryOn);
    connect(&settings_, &UserSettings::changed, this, &SettingsDialog::showSettings);
    showSettings();
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    showSettings();
    QDialog::showEvent(event);
}

void SettingsDialog::showSettings()
{
    const struct {
        QCheckBox* box;
        bool on;
    } boxes[] = {{notificationsOn, settings_.notificationsOn()},
                 {notificationsShowText, settings_.notificationsShowText()},
                 {historyOn, settings_.historyOn()}};
    for (const auto& b : boxes) {
        const QSignalBlocker quiet(b.box);
        b.box->setChecked(b.on);
    }
    notificationsShowText->setEnabled(settings_.notificationsOn());
}

} // namespace xuma
