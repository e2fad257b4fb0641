#pragma once
// The transfers list: one row per file sent or offered, with who, what and how large, and what the
// user can do with it now: Save… and Decline for an offer, a progress bar with the rate and Cancel
// while it copies, "Show in folder" once saved. Each row is named "transfer<id>", its controls
// "save", "decline", "cancel", "showInFolder", "progress", "rate" and "status" within it. The list
// shows what its filter lets through: everything in the transfers window, the current peer's
// files in the conversation, where a row is one compact line and a saved file's row has "close".
#include "TransferFilter.h"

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
    enum class Look {
        TwoLines,  // the name above, the state and the buttons below
        OneLine,   // all on one line, for the conversation
    };

    TransfersList(FileTransfers& files, FileChoices& choices, TransferFilter filter = TransferFilter::everything(),
                  Look look = Look::TwoLines, QWidget* parent = nullptr);

    // The rows are made again for the new filter: a row kept only because it was shown goes.
    void setFilter(TransferFilter filter);
    int shownCount() const { return int(rows_.size()); }

signals:
    // A row came or went.
    void shownChanged();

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
        QPushButton* close;  // one-line look: takes a saved file's row away
    };

    // The row made, updated or taken away as the filter says of the transfer now.
    void follow(int id);
    Row& add(int id);
    void remove(int id);
    void layOut(const Row& row);
    void showRow(Row& row, const TransferRow& transfer);
    void saveClicked(int id);

    FileTransfers& files_;
    FileChoices& choices_;
    TransferFilter filter_;
    Look look_;
    QVBoxLayout* rowsLayout_;
    std::map<int, Row> rows_;
};

// What the row says of the transfer's state, without the peer: "waiting", "offered", "saved"...
QString transferStatusText(const TransferRow& transfer);

}  // namespace xuma
