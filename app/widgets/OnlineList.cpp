/*
 * Presents lines owned by the caller as list rows, and lets the view be addressed by row number.
 * show() swaps the lines, the running test and the counts within one model reset; data() then
 * works out text, font and colour from them whenever the view asks. isLine() is the range check
 * that the other row methods rest on.
 */
#include "OnlineList.h"

#include "FileText.h"

#include <QItemSelectionModel>

#include <algorithm>

namespace xuma {

OnlineListModel::OnlineListModel(QObject* parent) : QAbstractListModel(parent) {}

void OnlineListModel::show(const store::Lines* lines, Running running, std::size_t rows, std::size_t hidden)
{
    // A reset also drops the view's current row and selection, so a caller that wants to keep them
    // must set them again.
    beginResetModel();
    lines_ = lines;
    running_ = std::move(running);
    // Never more rows than lines: 10 asked of 7 gives 7. Null lines give 0, so isLine() refuses
    // every row and lines_ is not dereferenced.
    rows_ = lines == nullptr ? 0 : std::min(rows, lines->size());
    hidden_ = hidden;
    endResetModel();
}

void OnlineListModel::setGhostLook(const QFont& font, const QColor& colour)
{
    ghostFont_ = font;
    ghostFont_.setItalic(true);
    ghostColour_ = colour;
}

bool OnlineListModel::isGhost(int row) const
{
    // The order matters: isLine() guards the access to the line. A free slot is no ghost, and
    // without a running test nobody is.
    return isLine(row) && !(*lines_)[static_cast<std::size_t>(row)].empty() && running_ && !running_(row);
}

QString OnlineListModel::text(int row) const
{
    if (isLine(row))
        return shownName((*lines_)[static_cast<std::size_t>(row)]);
    // The mark sits right behind the last line: with 7 rows and 3 hidden it is row 7, and
    // rowCount() gives 8.
    if (row == static_cast<int>(rows_) && hidden_ > 0)
        return QStringLiteral("... %1 more lines not shown").arg(hidden_);
    return {};
}

int OnlineListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(rows_) + (hidden_ > 0 ? 1 : 0);
}

QVariant OnlineListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    const bool mark = !isLine(row);
    switch (role) {
    case Qt::DisplayRole:
        return text(row);
    case Qt::FontRole:
        return mark || isGhost(row) ? QVariant(ghostFont_) : QVariant();
    case Qt::ForegroundRole:
        return mark || isGhost(row) ? QVariant(ghostColour_) : QVariant();
    case Qt::ToolTipRole:
        if (mark)
            return QStringLiteral("the user list is damaged: only its first lines are shown");
        if (isGhost(row))
            return QStringLiteral("not running: messages wait until this user signs in again");
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags OnlineListModel::flags(const QModelIndex& index) const
{
    return isLine(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                               : Qt::ItemNeverHasChildren;
}

OnlineListView::OnlineListView(QWidget* parent) : QListView(parent), model_(new OnlineListModel(this))
{
    setModel(model_);
    setUniformItemSizes(true);
}

int OnlineListView::currentRow() const
{
    // Without a current index the row is -1, which isLine() refuses like the mark.
    const int row = currentIndex().row();
    return model_->isLine(row) ? row : -1;
}

void OnlineListView::setCurrentRow(int row)
{
    if (!model_->isLine(row)) {
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::Clear);
        return;
    }
    selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
}

}  // namespace xuma
