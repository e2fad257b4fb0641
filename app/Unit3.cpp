#include "Unit3.h"

#include "Controls.h"
#include "Pictures.h"
#include "Unit2.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

// The battle window: first the camp choice on the inside view, then the shots at the outside view.
namespace xuma {

namespace {
constexpr int kTickMs = 1000;
const char* const kButtonCaption = "Sellect";

// Shooting buttons lie across the lower edge of their window of the outside view.
constexpr QPoint kShootingPlaces[9] = {{88, 128}, {248, 128}, {392, 128}, {80, 264}, {240, 264},
                                       {384, 264}, {72, 400}, {232, 400}, {376, 400}};

// Position buttons, above their window of the inside view. The inside view is the mirror of the
// outside one, so each sends the number its window has as the opponent sees it.
struct PositionButton {
    QPoint place;
    int sends;      // window number as seen from outside
    QPoint marker;  // where the sniper figure stands in that window
};
constexpr PositionButton kPositionButtons[9] = {
    {{48, 24}, 3, {64, 64}},    {{272, 24}, 2, {288, 64}},   {{496, 24}, 1, {512, 64}},
    {{48, 176}, 6, {64, 216}},  {{272, 176}, 5, {288, 216}}, {{496, 176}, 4, {512, 216}},
    {{48, 320}, 9, {64, 360}},  {{272, 320}, 8, {288, 360}}, {{496, 320}, 7, {512, 360}},
};

// Below the visible client area: the marker is first seen when the pointer meets a position.
constexpr QPoint kMarkerStart{88, 512};

QLabel* pictureLabel(QWidget* parent, const char* name, Picture which, int left, int top)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    const QPixmap pixmap = picture(which);
    label->setPixmap(pixmap);
    place(label, left, top, pixmap.width(), pixmap.height());
    return label;
}

QPushButton* sellectButton(QWidget* parent, int number, QPoint where)
{
    auto* button = new QPushButton(QString::fromLatin1(kButtonCaption), parent);
    button->setObjectName(QStringLiteral("Button%1").arg(number));
    place(button, where.x(), where.y(), 75, 25);
    button->setMouseTracking(true);  // the mouse-move handlers run without a pressed button
    return button;
}
} // namespace

TForm3::TForm3(TForm2& scope) : scope_(scope)
{
    setObjectName(QStringLiteral("Form3"));
    buildWindow();
    Timer1.setInterval(kTickMs);
    connect(&Timer1, &QTimer::timeout, this, &TForm3::Timer1Timer);
    // The scope window decides when a volley is over: back for the next one, or the duel ends.
    connect(&scope_, &TForm2::battleWindowToShowAgain, this, &TForm3::showWindow);
    connect(&scope_, &TForm2::battleWindowToClose, this, [this] {
        hide();  // no close event for a window already hidden by its last shot: end it here
        FormClose();
    });
}

void TForm3::buildWindow()
{
    setWindowTitle(QStringLiteral("scopeduel"));
    setFont(windowFont(11));
    setFixedSize(610, 481);
    move(0, 0);  // the top-left corner of the screen

    Image1 = pictureLabel(this, "Image1", Picture::OutsideView, 4, 3);
    Image1->setMouseTracking(true);
    Image1->installEventFilter(this);
    for (int i = 0; i < 9; ++i) {
        shooting[i] = sellectButton(this, i + 1, kShootingPlaces[i]);
        shooting[i]->installEventFilter(this);
    }
    connect(shooting[0], &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(shooting[1], &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(shooting[2], &QPushButton::clicked, this, &TForm3::Button3Click);
    connect(shooting[3], &QPushButton::clicked, this, &TForm3::Button4Click);
    connect(shooting[4], &QPushButton::clicked, this, &TForm3::Button5Cick);
    connect(shooting[5], &QPushButton::clicked, this, &TForm3::Button6Click);
    connect(shooting[6], &QPushButton::clicked, this, &TForm3::Button7Click);
    connect(shooting[7], &QPushButton::clicked, this, &TForm3::Button8Click);
    connect(shooting[8], &QPushButton::clicked, this, &TForm3::Button9Click);

    // The panel covers the outside view and its buttons until the shooting phase.
    Panel1 = new Panel(this, palette().color(QPalette::Window));
    Panel1->setObjectName(QStringLiteral("Panel1"));
    place(Panel1, 0, 0, 636, 519);
    Image2 = pictureLabel(Panel1, "Image2", Picture::InsideView, 14, 8);
    Image3 = pictureLabel(Panel1, "Image3", Picture::SniperMarker, kMarkerStart.x(), kMarkerStart.y());
    Label1 = new QLabel(QStringLiteral("Please Sellect where do tou want to camp"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    place(Label1, 224, 416, 199, 13);
    autoSize(Label1);
    for (int i = 0; i < 9; ++i) {
        positions[i] = sellectButton(Panel1, i + 10, kPositionButtons[i].place);
        positions[i]->installEventFilter(this);
        connect(positions[i], &QPushButton::clicked, this, [this, i] { choosePosition(i); });
    }
}

bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        if (watched == Image1)
            Image1MouseMove();
        for (int i = 0; i < 9; ++i) {
            if (watched == shooting[i])
                Button1MouseMove();
            if (watched == positions[i])
                moveMarker(i);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm3::startDuel()
{
    // A duel begins from the camp choice, whatever the last one left behind.
    Timer1.stop();
    memo1.clear();
    Edit1.clear();
    for (QPushButton* button : shooting)
        button->show();
    Image3->move(kMarkerStart);
    Panel1->setEnabled(true);
    Panel1->show();
    scope_.resetForNewDuel();
    showWindow();
}

void TForm3::showWindow()
{
    show();
    raise();
    activateWindow();
}

bool TForm3::waitingForOpponent() const
{
    return !Panel1->isEnabledTo(this);
}

void TForm3::moveMarker(int index)
{
    Image3->move(kPositionButtons[index].marker);
}

void TForm3::choosePosition(int index)
{
    memo1 += QString::number(kPositionButtons[index].sends);
    // The panel, not the window, takes no more input: the close box stays, so the user can
    // always give up a duel whose opponent never answers.
    Panel1->setEnabled(false);
    scope_.showWindow();
    sendClick();
}

void TForm3::OnOpponentPositionReceived(const QString& window)
{
    Edit1 = window;
    if (!Timer1.isActive())  // a running timer keeps its period
        Timer1.start();
}

void TForm3::Timer1Timer()
{
    // Both positions known, in whichever order they came: the shooting phase opens.
    if (Edit1.isEmpty() || !waitingForOpponent())
        return;
    Panel1->setEnabled(true);
    Panel1->hide();
    Timer1.stop();
}

void TForm3::shoot(int window)
{
    scope_.showWindow();
    shooting[window - 1]->hide();  // one shot per window in a duel
    const bool hit = Edit1 == QString::number(window);
    if (hit)
        scope_.showOpponent();
    memo1 = hit ? QStringLiteral("dor!") : QStringLiteral("miss!");
    scope_.showScopeView();
    hide();
    scope_.startShotAnimation();
    sendClick();
}

void TForm3::sendClick()
{
    emit moveToSend(QStringLiteral("=") + memo1);
    memo1.clear();
}

void TForm3::Button1MouseMove()
{
    scope_.setAimingVisible(true);
}

void TForm3::Image1MouseMove()
{
    scope_.setAimingVisible(false);
    scope_.showWindow();
}

void TForm3::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    FormClose();
}

void TForm3::FormClose()
{
    // Nothing of this duel may tick on once this side has left it.
    scope_.hide();
    Timer1.stop();
    scope_.Timer1.stop();
    scope_.Timer2.stop();
    emit duelEnded();
}

void TForm3::Button1Click() { shoot(1); }
void TForm3::Button2Click() { shoot(2); }
void TForm3::Button3Click() { shoot(3); }
void TForm3::Button4Click() { shoot(4); }
void TForm3::Button5Cick() { shoot(5); }
void TForm3::Button6Click() { shoot(6); }
void TForm3::Button7Click() { shoot(7); }
void TForm3::Button8Click() { shoot(8); }
void TForm3::Button9Click() { shoot(9); }

void TForm3::Button10Click() { choosePosition(0); }
void TForm3::Button11Click() { choosePosition(1); }
void TForm3::Button12Click() { choosePosition(2); }
void TForm3::Button13Click() { choosePosition(3); }
void TForm3::Button14Click() { choosePosition(4); }
void TForm3::Button15Click() { choosePosition(5); }
void TForm3::Button16Click() { choosePosition(6); }
void TForm3::Button17Click() { choosePosition(7); }
void TForm3::Button18Click() { choosePosition(8); }

void TForm3::Button10MouseMove() { moveMarker(0); }
void TForm3::Button11MouseMove() { moveMarker(1); }
void TForm3::Button12MouseMove() { moveMarker(2); }
void TForm3::Button13MouseMove() { moveMarker(3); }
void TForm3::Button14MouseMove() { moveMarker(4); }
void TForm3::Button15MouseMove() { moveMarker(5); }
void TForm3::Button16MouseMove() { moveMarker(6); }
void TForm3::Button17MouseMove() { moveMarker(7); }
void TForm3::Button18MouseMove() { moveMarker(8); }

} // namespace xuma
