#pragma once
// The online list's control: a view on the user directory as last read. A refresh costs the
// window the same whatever the directory's size: the list is reset in one step, and a row's
// text is made only when the row is drawn.
#include "store/Lines.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QListView>

#include <cstddef>
#include <functional>

namespace xuma {

// Row = slot, a free slot an empty row. A ghost (a name whose copy is not running) is greyed and
// in italics. A directory cut short for its size ends with one more row, the mark, which says how
// many lines are left out and cannot be chosen.
class OnlineListModel : public QAbstractListModel {
public:
    using Running = std::function<bool(int slot)>;

    explicit OnlineListModel(QObject* parent = nullptr);

    // Shows the first `rows` lines of `lines`, which stay the caller's and unchanged until the next
    // call; `hidden` lines after them are left out.
    void show(const store::Lines* lines, Running running, std::size_t rows, std::size_t hidden);
    // The look of a ghost, from the control's own font and palette.
    void setGhostLook(const QFont& font, const QColor& colour);

    // Whether the row shows a line of the directory (not the mark), and what it shows.
    bool isLine(int row) const { return row >= 0 && static_cast<std::size_t>(row) < rows_; }
    bool isGhost(int row) const;
    QString text(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const store::Lines* lines_ = nullptr;
    Running running_;
    std::size_t rows_ = 0;
    std::size_t hidden_ = 0;
    QFont ghostFont_;
    QColor ghostColour_;
};

// The list control itself, with the row-wise calls the window and its tests use.
class OnlineListView : public QListView {
    Q_OBJECT
public:
    explicit OnlineListView(QWidget* parent = nullptr);

    OnlineListModel& listModel() { return *model_; }
    const OnlineListModel& listModel() const { return *model_; }
    int count() const { return model_->rowCount(); }
    // The current row when it is a line of the directory, else -1.
    int currentRow() const;
    // Makes the row current and selected; -1, or a row that is no line, leaves none current.
    void setCurrentRow(int row);

private:
    OnlineListModel* model_;  // a child: the view goes first
};

}  // namespace xuma
