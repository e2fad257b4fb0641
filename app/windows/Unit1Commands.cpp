#include "Unit1.h"

#include "Controls.h"
#include "SpinField.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMoveEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <cstdint>

// The window's own commands: the conversation list's pop-up menu, the width toggle, HIDE and
// the re-show timer, bringing the window to the front, the Enter key.
namespace xuma {

namespace {
constexpr int kClientHeight = 221;

bool isRightButton(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    default:
        return false;
    }
}
bool isEnter(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
}  // namespace

void TForm1::wireWindowCommands()
{
    connect(ui.Chat1, &QAction::triggered, this, &TForm1::Chat1Click);
    connect(ui.Playgame1, &QAction::triggered, this, &TForm1::Playgame1Click);
    connect(ui.Buzz1, &QAction::triggered, this, &TForm1::Buzz1Click);
    connect(ui.Close1, &QAction::triggered, this, &TForm1::Close1Click);
    connect(ui.Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui.Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(ui.Timer2, &LongTimer::timeout, this, &TForm1::Timer2Timer);
    connect(ui.ListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ui.PopupMenu1->popup(ui.ListBox1->viewport()->mapToGlobal(at)); });
    // A right click only opens the menu: the list would otherwise select the entry under the
    // mouse, and the selected conversation is what Close acts on.
    ui.ListBox1->viewport()->installEventFilter(this);
    ui.Edit1->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (fileDragEvent(watched, event))
        return true;
    if (watched == ui.ListBox1->viewport() && isRightButton(event))
        return true;
    if (watched == ui.Edit1 && isEnter(event)) {
        sendFromMessageField();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// A separator's text is drawn beside its line by some styles: the "-" would show as a stray dash.
void TForm1::setMenuHeader(const QString& caption)
{
    const bool separator = caption == QLatin1String("-");
    ui.hoho1->setSeparator(separator);
    ui.hoho1->setText(separator ? QString() : plainMenuText(caption));
}

QAction* TForm1::addMenuItem(const QString& caption)
{
    ui.PopupMenu1->addSeparator();
    return ui.PopupMenu1->addAction(caption);
}

void TForm1::Chat1Click()
{
    ui.Edit1->setFocus();
    ui.Edit1->selectAll();
}

void TForm1::Buzz1Click()
{
    ui.Edit1->setText(ui.Edit1->text() + QStringLiteral("buzz!!!"));
    // A single-line field that takes the focus from another control selects its whole text.
    if (focusWidget() != ui.Edit1) {
        ui.Edit1->setFocus();
        ui.Edit1->selectAll();
    }
}

// At the compact width the online list, "refresh", HIDE and all but the left end of the
// toggle lie beyond the right edge; the left edge stays where it is.
void TForm1::Button1Click()
{
    outerWidth_ = outerWidth_ == kWideWidth ? kCompactWidth : kWideWidth;
    applyOuterWidth();
}

// The period is the seconds times 1000 in 32-bit arithmetic that wraps, as an unsigned count
// of milliseconds: -1 gives 2^32 - 1000 ms, some 49 days.
void TForm1::Button5Click()
{
    hide();
    const auto seconds = static_cast<std::uint32_t>(ui.SpinEdit1->value());
    ui.Timer2->setPeriod(seconds * 1000u);
}

void TForm1::Timer2Timer()
{
    bringToFront();
}

void TForm1::endHiding()
{
    if (closing_ || ending_)
        return;
    ui.Timer2->setPeriod(reshowPeriod());
    showForUser(this);
    emit broughtToFront();
}

// Once the close has begun the window stays away: the program is about to end. The keyboard
// stays where the user has it, in another program or in a window of this one; the duel's
// windows stay on top.
void TForm1::bringToFront()
{
    if (closing_ || ending_)
        return;
    showAndRaise(this, Keyboard::Leave);
    emit broughtToFront();
}

// Enter: a focused push button acts as clicked; the conversation view takes Enter as a line
// break itself and never passes it on, the message field keeps it (see sendFromMessageField);
// any other control passes it here.
void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused != nullptr && focused->isEnabled())
        focused->click();
    else
        clickDefaultButton();
}

// Enter in the message field sends, or does nothing while Send is disabled: it never signs in
// under whatever the hidden name field holds.
void TForm1::sendFromMessageField()
{
    if (ui.Send->isVisibleTo(this) && ui.Send->isEnabled())
        ui.Send->click();
}

void TForm1::clickDefaultButton()
{
    // In the window's stacking order: the main panel before the sign-in panel.
    for (QPushButton* candidate : {ui.Send, ui.Button19}) {
        if (candidate->isVisibleTo(this) && candidate->isEnabled()) {
            candidate->click();
            return;
        }
    }
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The frame is known only once the window system has placed the window.
    QTimer::singleShot(0, this, &TForm1::applyOuterWidth);
}

// A window manager puts its frame around the window after it is shown, and moves the window
// into it: only then is the frame's width known.
void TForm1::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    applyOuterWidth();
}

// Widths are those of the whole window, frame included.
void TForm1::applyOuterWidth()
{
    const int frame = isVisible() ? frameGeometry().width() - geometry().width() : 0;
    setFixedSize(outerWidth_ - frame, kClientHeight);
}

}  // namespace xuma
