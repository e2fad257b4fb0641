#pragma once
// The transfers list: one row per file sent or offered, with who, what and how large, and what the
// user can do with it now: Save… and Decline for an offer, a progress bar with the rate and Cancel
// while it copies, "Show in folder" once saved. Each row is named "transfer<id>", its controls
// "save", "decline", "cancel", "showInFolder", "progress", "rate" and "status" within it.
#include <QWidget>

#include <map>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace xuma {

class Dialogs;
class FileChoices;
class FileTransfers;
struct TransferRow;

class TransfersList : public QWidget {
    Q_OBJECT
public:
    TransfersList(FileTransfers& files, FileChoices& choices, QWidget* parent = nullptr);

private:
    struct Row {
        QWidget* box;
        QLabel* what;  // the peer, the name and the size
        QLabel* status;
        QProgressBar* progress;
        QLabel* rate;
        QPushButton* save;
        QPushButton* decline;
        QPushButton* cancel;
        QPushButton* showInFolder;
    };

    void add(int id);
    void show(int id);
    void showRow(Row& row, const TransferRow& transfer);
    void saveClicked(int id);

    FileTransfers& files_;
    FileChoices& choices_;
    QVBoxLayout* rowsLayout_;
    std::map<int, Row> rows_;
};

// What the row says of the transfer's state, without the peer: "waiting", "offered", "saved"...
QString transferStatusText(const TransferRow& transfer);

}  // namespace xuma
