#pragma once
// The main window's controls by kind and object name, what its online list shows, and the
// double-click on one of its rows.
#include "Clicks.h"
#include "FindControl.h"
#include "OnlineList.h"
#include "Controls.h"
#include "Unit1.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

namespace xuma::testing {

inline QPushButton* button(const QObject& window, const char* name)
{
    return control<QPushButton>(window, name);
}
inline QLineEdit* field(const QObject& window, const char* name)
{
    return control<QLineEdit>(window, name);
}
inline QLabel* label(const QObject& window, const char* name)
{
    return control<QLabel>(window, name);
}
inline Panel* panel(const QObject& window, const char* name)
{
    return control<Panel>(window, name);
}
inline QRadioButton* radioButton(const QObject& window, const char* name)
{
    return control<QRadioButton>(window, name);
}
inline QListWidget* listBox(const QObject& window, const char* name)
{
    return control<QListWidget>(window, name);
}
inline QAction* menuItem(const QObject& window, const char* name)
{
    return control<QAction>(window, name);
}

// The online list's lines as shown: a line too long for any name is shown cut.
inline QStringList shownOnlineList(const TForm1& form)
{
    const OnlineListModel& list = control<OnlineListView>(form, "combobox1")->listModel();
    QStringList names;
    for (int row = 0; row < list.rowCount(); ++row)
        names << list.text(row);
    return names;
}

// Whether the online list shows the line as a running copy's: a ghost is shown greyed.
inline bool shownRunning(const TForm1& form, int row)
{
    const OnlineListModel& list = control<OnlineListView>(form, "combobox1")->listModel();
    return list.isLine(row) && !list.text(row).isEmpty() && !list.isGhost(row);
}

// A double-click on a row of the online list.
inline void doubleClickOnline(const TForm1& form, int row)
{
    doubleClickRow(control<OnlineListView>(form, "combobox1"), row);
}

}  // namespace xuma::testing
