#pragma once
// The small window of the transfers list: reached from the conversation list's menu and the
// tray's. A transfer that is refused or fails says why in a box over the list while it is shown,
// else over the main window.
#include <QWidget>

namespace xuma {

class Dialogs;
class FileChoices;
class FileTransfers;
class TransfersList;

class TransfersWindow : public QWidget {
    Q_OBJECT
public:
    TransfersWindow(FileTransfers& files, FileChoices& choices, Dialogs& dialogs, QWidget& mainWindow);

    // Shown and raised; the keyboard stays where the user has it.
    void bringUp();

private:
    TransfersList* list_;
};

}  // namespace xuma
