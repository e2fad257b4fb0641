#include "Unit2.h"

#include "Controls.h"
#include "Dialogs.h"
#include "Pictures.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace xuma {

namespace {
const QString Sniping = QStringLiteral("Sniping");
// The caption after the animation of an own hit; the outcome reads it back to know the own shot hit.
const QString OwnShotHit = QStringLiteral("You shooted your opponent");
constexpr int TickMs = 1000;

void centreOnScreen(QWidget* window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect area(QPoint(), window->size());
    area.moveCenter(screen->geometry().center());
    window->move(area.topLeft());
}
} // namespace

TForm2::TForm2(Dialogs& dialogs) : dialogs_(dialogs)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(Sniping);
    // A tool window: small caption with a close box, and its close only hides it (no delete on close).
    setWindowFlags(Qt::Tool);
    setFixedSize(198, 196);
    setFont(windowFont(11));
    // Red shows only if a picture were missing: the background picture covers the whole area.
    QPalette red = palette();
    red.setColor(QPalette::Window, Qt::red);
    setPalette(red);
    setAutoFillBackground(true);

    // Each picture is opaque and paints over those created before it, so the order here is the
    // stacking: what the window shows depends only on which pictures are visible.
    Image2 = addPicture(Picture::ScopeBackground, -2, -4);
    Image3 = addPicture(Picture::Aiming, 63, 96);
    Image1 = addPicture(Picture::ScopeView, 0, 0);
    Image4 = addPicture(Picture::Opponent, 48, 54);
    Image5 = addPicture(Picture::OpponentHit, 48, 54);
    Image6 = addPicture(Picture::OwnHit, 47, 40);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image2->setObjectName(QStringLiteral("Image2"));
    Image3->setObjectName(QStringLiteral("Image3"));
    Image4->setObjectName(QStringLiteral("Image4"));
    Image5->setObjectName(QStringLiteral("Image5"));
    Image6->setObjectName(QStringLiteral("Image6"));

    shoot = new QLineEdit(this);
    shoot->setObjectName(QStringLiteral("shoot"));
    shoot->hide();

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(TickMs);
    connect(&Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer2.setInterval(TickMs);
    connect(&Timer2, &QTimer::timeout, this, &TForm2::Timer2Timer);

    resetForNewDuel();
    centreOnScreen(this);
}

QLabel* TForm2::addPicture(Picture which, int left, int top)
{
    const QPixmap pixmap = picture(which);
    auto* label = new QLabel(this);
    label->setPixmap(pixmap);
    place(label, left, top, pixmap.width(), pixmap.height());
    return label;
}

void TForm2::showWindow()
{
    show();
    raise();
}

void TForm2::setAimingVisible(bool visible)
{
    Image3->setVisible(visible);
}

void TForm2::showOpponent()
{
    Image4->show();
}

void TForm2::showScopeView()
{
    Image1->show();
}

void TForm2::startShotAnimation()
{
    Timer1.start();
}

void TForm2::resetForNewDuel()
{
    ++duel_;
    Timer1.stop();
    Timer2.stop();
    setWindowTitle(Sniping);
    Image2->show();
    for (QLabel* image : {Image1, Image3, Image4, Image5, Image6})
        image->hide();
    shoot->clear();
}

void TForm2::OnShotResultReceived(bool hit)
{
    shoot->setText(hit ? QStringLiteral("y") : QStringLiteral("n"));
}

QString TForm2::shotResult() const
{
    return shoot->text();
}

bool TForm2::ownShotHit() const
{
    return windowTitle() == OwnShotHit;
}

// "Visible" below is each picture's own flag (isHidden), so the animation runs the same while the
// window itself is hidden.
void TForm2::Timer1Timer()
{
    if (Image4->isHidden()) {
        // A miss. Timer1 goes off first: the box is modal and timers tick under it.
        Timer1.stop();
        const unsigned duel = duel_;
        dialogs_.warning(this, QStringLiteral("nihil"), QStringLiteral("nihil"));
        if (duel != duel_)
            return; // a new duel began while the box was open; this shot belongs to the old one
        Image1->hide();
        Timer2.start();
    }
    if (!Image5->isHidden()) {
        // Second tick of a hit: the caption now remembers the hit for the outcome.
        Timer1.stop();
        Image1->hide();
        Image4->hide();
        Image5->hide();
        setWindowTitle(OwnShotHit);
        Timer2.start();
    }
    if (!Image4->isHidden())
        Image5->show(); // first tick of a hit
}

void TForm2::endDuel(const QString& line)
{
    emit outcomeDecided(line);
    emit battleWindowToClose();
}

void TForm2::Timer2Timer()
{
    // Step A: the own sniper was shown hit at an earlier tick, so the duel is decided.
    if (!Image6->isHidden()) {
        Timer2.stop();
        endDuel(ownShotHit() ? QStringLiteral("round draw") : QStringLiteral("I lose"));
    }
    // Step B: the opponent's result. A "y" stays, so step A finds it again next tick.
    const QString result = shoot->text();
    if (result == QLatin1String("y")) {
        Image6->show();
    } else if (result == QLatin1String("n")) {
        shoot->clear();
        Timer2.stop();
        if (ownShotHit())
            endDuel(QStringLiteral("I win"));
        else
            emit battleWindowToShowAgain();
    }
}

} // namespace xuma
