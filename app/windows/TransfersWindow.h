#pragma once
// The small window of the transfers list: reached from the conversation list's menu and the
// tray's, and brought up by itself when a peer offers a file or a send begins. A transfer that is
// refused or fails says why in a box over it.
#include <QWidget>

namespace xuma {

class Dialogs;
class FileChoices;
class FileTransfers;
class TransfersList;

class TransfersWindow : public QWidget {
    Q_OBJECT
public:
    TransfersWindow(FileTransfers& files, FileChoices& choices, Dialogs& dialogs);

    // Shown and raised; the keyboard stays where the user has it.
    void bringUp();

private:
    TransfersList* list_;
};

}  // namespace xuma
