#pragma once
// The user's own settings, changed as they are ticked: notifications, what they show, the
// history of conversations and the largest file sent. Reached from the tray's menu and from the conversation list's menu,
// so that a desktop without a tray reaches it too.
#include <QDialog>

class QCheckBox;
class QSpinBox;

namespace xuma {

class UserSettings;

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(UserSettings& settings, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The boxes as the settings are now: another copy of the program may have changed them.
    void showSettings();

    // The boxes, each its object name's: tests find them by that name.
    QCheckBox* notificationsOn;
    QCheckBox* notificationsShowText;
    QCheckBox* historyOn;
    UserSettings& settings_;
    QSpinBox* fileSizeLimit_;  // the largest file sent, in MB
};

}  // namespace xuma
