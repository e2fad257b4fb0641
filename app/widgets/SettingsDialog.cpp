/*
 * Binds check boxes and a number field to a UserSettings object, without an OK or Apply step. Each
 * control writes its setting as it changes, and the settings' changed signal brings all controls
 * back in line through showSettings, which also runs at construction and whenever the dialog is
 * shown. showSettings silences the controls while it sets them, so that reading the settings never
 * writes them.
 */
#include "SettingsDialog.h"

#include "Controls.h"
#include "UserSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace xuma {

namespace {
constexpr std::uint64_t kMegabyte = 1u << 20;
}  // namespace

SettingsDialog::SettingsDialog(UserSettings& settings, QWidget* parent)
    : QDialog(parent),
      notificationsOn(
          named(new QCheckBox(QStringLiteral("Show desktop notifications for messages"), this), "notificationsOn")),
      notificationsShowText(named(new QCheckBox(QStringLiteral("Show the message text in notifications"), this),
                                  "notificationsShowText")),
      historyOn(named(new QCheckBox(QStringLiteral("Keep a history of conversations"), this), "historyOn")),
      settings_(settings), fileSizeLimit_(named(new QSpinBox(this), "fileSizeLimit"))
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(QStringLiteral("xuma settings"));
    notificationsShowText->setToolTip(QStringLiteral("Off: a notification only says who wrote, for a shared screen"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notificationsOn);
    auto* indented = new QVBoxLayout;
    indented->setContentsMargins(20, 0, 0, 0);
    indented->addWidget(notificationsShowText);
    layout->addLayout(indented);
    layout->addWidget(historyOn);
    fileSizeLimit_->setRange(1, 1024 * 1024);
    fileSizeLimit_->setSuffix(QStringLiteral(" MB"));
    auto* files = new QFormLayout;
    files->addRow(QStringLiteral("Largest file to send:"), fileSizeLimit_);
    layout->addLayout(files);
    layout->addWidget(buttons);

    connect(notificationsOn, &QCheckBox::toggled, &settings_, &UserSettings::setNotificationsOn);
    connect(notificationsShowText, &QCheckBox::toggled, &settings_, &UserSettings::setNotificationsShowText);
    connect(historyOn, &QCheckBox::toggled, &settings_, &UserSettings::setHistoryOn);
    // The product is formed in 64 bits: 4096 MB is 4294967296 bytes, one more than 32 bits can
    // hold.
    connect(fileSizeLimit_, &QSpinBox::valueChanged, &settings_,
            [this](int megabytes) { settings_.setFileSizeLimit(std::uint64_t(megabytes) * kMegabyte); });
    connect(&settings_, &UserSettings::changed, this, &SettingsDialog::showSettings);
    showSettings();
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    // Read before the base class handles the event, so that a dialog kept hidden for a while does
    // not open with old values.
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
        // Without this, setChecked would emit toggled and write the value straight back to the
        // settings. The block ends with each pass of the loop.
        const QSignalBlocker quiet(b.box);
        b.box->setChecked(b.on);
    }
    // The box is only greyed: its tick, and the setting behind it, stay for when notifications are
    // on again.
    notificationsShowText->setEnabled(settings_.notificationsOn());
    const QSignalBlocker quiet(fileSizeLimit_);
    // Whole megabytes, rounded down, and capped while still in 64 bits, so that a huge limit
    // cannot wrap in the cast to int. A limit below 1 MB comes out as 0, which the field raises to
    // its minimum of 1; as signals are blocked, that 1 is shown but not stored.
    fileSizeLimit_->setValue(int(std::min<std::uint64_t>(settings_.fileSizeLimit() / kMegabyte, 1024 * 1024)));
}

}  // namespace xuma
