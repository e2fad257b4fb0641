#pragma once
// The user's clicks, as the window system delivers them to the control: a disabled control takes
// none, and the control's own connections carry a click to its handler.
#include <QAbstractItemView>
#include <QPoint>
#include <QTest>
#include <QWidget>

namespace xuma::testing {

// A left click on the control.
inline void click(QWidget* control)
{
    QTest::mouseClick(control, Qt::LeftButton);
}

// The middle of a row of the list, scrolled into view first.
inline QPoint rowCentre(QAbstractItemView* list, int row)
{
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    return list->visualRect(index).center();
}

// A left click on a row of the list.
inline void clickRow(QAbstractItemView* list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, row));
}

// A double-click on a row of the list: press and release, then the second press that the window
// system reports as the double-click, and its release.
inline void doubleClickRow(QAbstractItemView* list, int row)
{
    const QPoint at = rowCentre(list, row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace xuma::testing
