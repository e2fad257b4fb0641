/*
 * Keeps one row of widgets for each transfer that the filter lets through. The signals of
 * FileTransfers lead to follow(), which looks the transfer up by id and adds, refreshes or removes
 * its row. Buttons act on FileTransfers or FileChoices by id; what they change there shows up here
 * only when a signal brings it back through follow(). shownChanged is emitted when rows come or
 * go, not when one is merely refreshed.
 */
#include "TransfersList.h"

#include "Controls.h"
#include "FileChoices.h"
#include "FileText.h"
#include "FileTransfers.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace xuma {

namespace {
QLabel* plainLabel(QWidget* parent, const char* name)
{
    auto* label = named(new QLabel(parent), name);
    showAsPlainText(label);
    return label;
}

QPushButton* button(QWidget* parent, const QString& caption, const char* name)
{
    return named(new QPushButton(caption, parent), name);
}

QString fileText(const TransferRow& t)
{
    return t.offer.name + QStringLiteral(", ") + sizeText(t.offer.size);
}

// A peer's name is text from the share: shown as it is, never as markup.
QString whatText(const TransferRow& t)
{
    const QString peer = fromFileText(t.peer);
    const QString file = fileText(t);
    return t.way == TransferRow::Way::Sending ? QStringLiteral("To %1: %2").arg(peer, file)
                                              : QStringLiteral("From %1: %2").arg(peer, file);
}

QString rateText(const TransferProgress& progress)
{
    if (progress.waitingForShare)
        return QStringLiteral("waiting for the share");
    return sizeText(std::uint64_t(progress.bytesPerSecond)) + QStringLiteral("/s");
}
}  // namespace

// The same state reads differently by direction: Done means "offered" for a file being sent, but
// "saved to" and the path for one received. A failed transfer shows its own error text, and a
// state without a case gives an empty one.
QString transferStatusText(const TransferRow& t)
{
    using State = TransferRow::State;
    const bool sending = t.way == TransferRow::Way::Sending;
    switch (t.state) {
    case State::Waiting:
        return QStringLiteral("waiting for another transfer to end");
    case State::Copying:
        return sending ? QStringLiteral("copying to the share") : QStringLiteral("saving");
    case State::Offered:
        return QStringLiteral("offered to you");
    case State::Done:
        return sending ? QStringLiteral("offered") : QStringLiteral("saved to %1").arg(t.destination);
    case State::Declined:
        return QStringLiteral("declined");
    case State::Cancelled:
        return QStringLiteral("cancelled");
    case State::Failed:
        return t.error;
    }
    return {};
}

TransfersList::TransfersList(FileTransfers& files, FileChoices& choices, TransferFilter filter, Look look,
                             QWidget* parent)
    : QWidget(parent),
      files_(files),
      choices_(choices),
      filter_(std::move(filter)),
      look_(look),
      rowsLayout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("TransfersList"));
    if (look_ == Look::OneLine) {
        rowsLayout_->setContentsMargins(0, 0, 0, 0);
        rowsLayout_->setSpacing(0);
    }
    // The stretch stays the last item and keeps the rows together at the top; add() relies on it
    // being there.
    rowsLayout_->addStretch();
    // Transfers that exist already send no added signal to a list built later, so they are picked
    // up here.
    for (const TransferRow& row : files_.rows())
        follow(row.id);
    connect(&files_, &FileTransfers::added, this, &TransfersList::follow);
    connect(&files_, &FileTransfers::changed, this, &TransfersList::follow);
}

void TransfersList::setFilter(TransferFilter filter)
{
    filter_ = std::move(filter);
    // remove() is silent, while follow() emits shownChanged for each row it adds. So the signal is
    // missing in just one case, rows before and none after, and the end of this method supplies
    // it.
    const bool hadRows = !rows_.empty();
    // Every row goes first, even one the new filter would keep: follow() then puts each transfer
    // to the filter as not shown now, and the rows come back in the order of files_.rows().
    while (!rows_.empty())
        remove(rows_.begin()->first);
    for (const TransferRow& row : files_.rows())
        follow(row.id);
    if (hadRows && rows_.empty())
        emit shownChanged();
}

void TransfersList::follow(int id)
{
    // Looked up anew on each call, and null once the transfer is gone, in which case its row goes
    // too.
    const TransferRow* transfer = files_.row(id);
    auto row = rows_.find(id);
    const bool shownNow = row != rows_.end();
    // The filter is also told whether the row is on screen now, so it can keep a row that it would
    // not newly add.
    if (transfer == nullptr || !filter_.shows(*transfer, shownNow)) {
        if (shownNow) {
            remove(id);
            emit shownChanged();
        }
        return;
    }
    if (shownNow) {
        showRow(row->second, *transfer);
        return;
    }
    showRow(add(id), *transfer);
    emit shownChanged();
}

TransfersList::Row& TransfersList::add(int id)
{
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("transfer%1").arg(id));
    Row row{box,
            plainLabel(box, "what"),
            plainLabel(box, "status"),
            named(new QProgressBar(box), "progress"),
            plainLabel(box, "rate"),
            button(box, QStringLiteral("Save…"), "save"),
            button(box, QStringLiteral("Decline"), "decline"),
            button(box, QStringLiteral("Cancel"), "cancel"),
            button(box, QStringLiteral("Show in folder"), "showInFolder"),
            button(box, QStringLiteral("×"), "close")};
    layOut(row);
    // The handlers capture the id, not the row: the local Row ends with this method, and the
    // transfer may be gone by the time of the click.
    connect(row.save, &QPushButton::clicked, this, [this, id] { saveClicked(id); });
    connect(row.decline, &QPushButton::clicked, this, [this, id] { files_.decline(id); });
    connect(row.cancel, &QPushButton::clicked, this, [this, id] { files_.cancel(id); });
    connect(row.showInFolder, &QPushButton::clicked, this, [this, id] {
        if (const TransferRow* t = files_.row(id))
            choices_.showInFolder(t->destination);
    });
    // Closing takes away the row only; the transfer stays in files_, and a later change to it goes
    // through the filter again.
    connect(row.close, &QPushButton::clicked, this, [this, id] {
        remove(id);
        emit shownChanged();
    });
    // In front of the stretch: with two rows and the stretch the count is 3, so the new box goes
    // in at 2, below the others.
    rowsLayout_->insertWidget(rowsLayout_->count() - 1, box);
    return rows_.emplace(id, row).first->second;
}

void TransfersList::layOut(const Row& row)
{
    const std::initializer_list<QWidget*> controls{row.status, row.progress,     row.rate, row.save, row.decline,
                                                   row.cancel, row.showInFolder, row.close};
    if (look_ == Look::TwoLines) {
        // This look has no use for the close button. It is left out of the layout and hidden,
        // since it is still a child of the box and would be drawn over the rest.
        row.close->hide();
        auto* layout = new QVBoxLayout(row.box);
        layout->addWidget(row.what);
        auto* line = new QHBoxLayout;
        for (QWidget* w : controls)
            if (w != row.close)
                line->addWidget(w);
        layout->addLayout(line);
        return;
    }
    // One line in a narrow conversation: the texts give way to the buttons, cut where they must,
    // and say the whole in their tool tips.
    auto* line = new QHBoxLayout(row.box);
    line->setContentsMargins(2, 1, 2, 1);
    line->setSpacing(3);
    // Spare width is shared 3 to 2 between the name and the status; the other controls get none of
    // it.
    line->addWidget(row.what, 3);
    for (QWidget* w : controls)
        line->addWidget(w, w == row.status ? 2 : 0);
    // An explicit minimum replaces the label's own, which would keep the row as wide as its whole
    // text.
    for (QLabel* text : {row.what, row.status})
        text->setMinimumWidth(text->fontMetrics().horizontalAdvance(QStringLiteral("Mm")));
    // Room for a long reading, so that the neighbours do not shift as the rate changes its length.
    row.rate->setMinimumWidth(row.rate->fontMetrics().horizontalAdvance(QStringLiteral("999.9 MB/s")));
    row.progress->setTextVisible(false);
    row.progress->setFixedWidth(60);
    for (QPushButton* b : {row.save, row.decline, row.cancel, row.showInFolder})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 16);
    row.close->setFixedWidth(row.close->sizeHint().height());
    row.close->setToolTip(QStringLiteral("Close"));
}

// Taken out of sight at once; deleted later, since the click that closes it may come from inside.
void TransfersList::remove(int id)
{
    const auto row = rows_.find(id);
    if (row == rows_.end())
        return;
    // Fetched before the erase, which ends the row it is read from.
    QWidget* box = row->second.box;
    rows_.erase(row);
    rowsLayout_->removeWidget(box);
    box->hide();
    // The same id may get a new row before the event loop deletes this box, as in setFilter;
    // without name and parent the old box cannot be found in its place.
    box->setObjectName(QString());
    box->setParent(nullptr);
    box->deleteLater();
}

void TransfersList::showRow(Row& row, const TransferRow& t)
{
    using State = TransferRow::State;
    const bool copying = t.state == State::Copying;
    row.status->setText(transferStatusText(t));
    if (look_ == Look::OneLine) {
        // The conversation names the peer already, Save… says what an offer waits for, and the
        // progress bar that a copy is under way.
        row.what->setText(fileText(t));
        row.what->setToolTip(plainToolTip(whatText(t)));
        row.status->setToolTip(plainToolTip(row.status->text()));
        row.status->setVisible(t.state != State::Offered && !copying);
    } else {
        row.what->setText(whatText(t));
    }
    row.progress->setVisible(copying);
    row.rate->setVisible(copying);
    if (copying) {
        // Per mille: a progress bar counts in int, a file may not.
        const std::uint64_t total = t.progress.total != 0 ? t.progress.total : t.offer.size;
        row.progress->setRange(0, 1000);
        // Multiplied before dividing, or whole numbers would give 0 until the very end: 3000000 of
        // 4000000 gives 750. An empty file has a total of 0 and must not be divided by.
        row.progress->setValue(total == 0 ? 0 : int(t.progress.done * 1000 / total));
        row.rate->setText(rateText(t.progress));
    }
    row.save->setVisible(t.state == State::Offered);
    row.decline->setVisible(t.state == State::Offered);
    row.cancel->setVisible(t.active());
    // Done is not enough, as a sent file reaches it too; only a received one has a saved file to
    // show in its folder.
    const bool saved = t.way == TransferRow::Way::Receiving && t.state == State::Done;
    row.showInFolder->setVisible(saved);
    row.close->setVisible(look_ == Look::OneLine && saved);
}

// The desktop's Downloads folder first, under a name that is safe on this system whatever the
// offer says.
void TransfersList::saveClicked(int id)
{
    const TransferRow* t = files_.row(id);
    if (t == nullptr)
        return;
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString suggested = QDir(downloads).filePath(safeSaveName(t->offer.name));
    // An empty answer means no place was chosen: nothing is called, and the offer stays open.
    // After the choice only the id is used, so nothing depends on t still pointing to the transfer
    // by then.
    const QString destination = choices_.saveAs(window(), suggested);
    if (!destination.isEmpty())
        files_.save(id, destination);
}

}  // namespace xuma
