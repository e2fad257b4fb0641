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

// A peer's name is text from the share: shown as it is, never as markup.
QString whatText(const TransferRow& t)
{
    const QString peer = fromFileText(t.peer);
    const QString file = t.offer.name + QStringLiteral(", ") + sizeText(t.offer.size);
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

TransfersList::TransfersList(FileTransfers& files, FileChoices& choices, QWidget* parent)
    : QWidget(parent), files_(files), choices_(choices), rowsLayout_(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("TransfersList"));
    rowsLayout_->addStretch();
    for (const TransferRow& row : files_.rows())
        add(row.id);
    connect(&files_, &FileTransfers::added, this, &TransfersList::add);
    connect(&files_, &FileTransfers::changed, this, &TransfersList::show);
}

void TransfersList::add(int id)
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
            button(box, QStringLiteral("Show in folder"), "showInFolder")};
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(row.what);
    auto* line = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{row.status, row.progress, row.rate, row.save, row.decline,
                                                      row.cancel, row.showInFolder})
        line->addWidget(w);
    layout->addLayout(line);
    connect(row.save, &QPushButton::clicked, this, [this, id] { saveClicked(id); });
    connect(row.decline, &QPushButton::clicked, this, [this, id] { files_.decline(id); });
    connect(row.cancel, &QPushButton::clicked, this, [this, id] { files_.cancel(id); });
    connect(row.showInFolder, &QPushButton::clicked, this, [this, id] {
        if (const TransferRow* t = files_.row(id))
            choices_.showInFolder(t->destination);
    });
    rowsLayout_->insertWidget(rowsLayout_->count() - 1, box);
    rows_.emplace(id, row);
    show(id);
}

void TransfersList::show(int id)
{
    const auto row = rows_.find(id);
    const TransferRow* transfer = files_.row(id);
    if (row != rows_.end() && transfer != nullptr)
        showRow(row->second, *transfer);
}

void TransfersList::showRow(Row& row, const TransferRow& t)
{
    using State = TransferRow::State;
    const bool copying = t.state == State::Copying;
    row.what->setText(whatText(t));
    row.status->setText(transferStatusText(t));
    row.progress->setVisible(copying);
    row.rate->setVisible(copying);
    if (copying) {
        // Per mille: a progress bar counts in int, a file may not.
        const std::uint64_t total = t.progress.total != 0 ? t.progress.total : t.offer.size;
        row.progress->setRange(0, 1000);
        row.progress->setValue(total == 0 ? 0 : int(t.progress.done * 1000 / total));
        row.rate->setText(rateText(t.progress));
    }
    row.save->setVisible(t.state == State::Offered);
    row.decline->setVisible(t.state == State::Offered);
    row.cancel->setVisible(t.active());
    row.showInFolder->setVisible(t.way == TransferRow::Way::Receiving && t.state == State::Done);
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
    const QString destination = choices_.saveAs(window(), suggested);
    if (!destination.isEmpty())
        files_.save(id, destination);
}

}  // namespace xuma
