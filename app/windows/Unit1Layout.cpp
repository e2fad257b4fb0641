#include "Unit1.h"

#include "ConversationView.h"
#include "Controls.h"
#include "OnlineList.h"
#include "SpinField.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QMenu>

// The main window's controls: where each one lies, its caption and font, the tab order.
namespace xuma {

namespace {
constexpr int kItemHeight = 16;
const char* const kDesignCaption = "X . U . M . A .";

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    return named(new QPushButton(caption, parent), name);
}

// A label at its drawn place, in its own font where it has one, grown to show its whole caption.
QLabel* label(QWidget* parent, const char* name, const QString& caption, const QRect& drawn, int pixelSize = 0,
              const QColor& colour = QColor())
{
    auto* control = named(new QLabel(caption, parent), name);
    place(control, drawn.x(), drawn.y(), drawn.width(), drawn.height());
    if (pixelSize != 0)
        setControlFont(control, pixelSize, colour);
    autoSize(control);
    return control;
}
// A line of small print that comes and goes with what it is about, at a fixed place.
QLabel* note(QWidget* parent, const char* name, const QRect& drawn, const QColor& colour)
{
    auto* control = named(new QLabel(parent), name);
    place(control, drawn.x(), drawn.y(), drawn.width(), drawn.height());
    setControlFont(control, 12, colour);
    return control;
}
} // namespace

void TForm1::buildWindow()
{
    setWindowTitle(QString::fromLatin1(kDesignCaption));
    setFont(windowFont(11));
    move(202, 224);
    // Fixed border with system menu and minimize only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    buildMainPanel();
    Button3 = button(this, "Button3", QStringLiteral("ERROR!!! Please reset!!! (click here if there was an error)"));
    place(Button3, 8, 198, 297, 19);
    buildSignInPanel();
    buildInvitationBanner();
    Button5 = button(this, "Button5", QStringLiteral("HIDE"));
    place(Button5, 547, 192, 75, 20);
    SpinEdit1 = named(new SpinField(this), "SpinEdit1");
    SpinEdit1->setValue(20);
    place(SpinEdit1, 624, 192, 41, 22);

    const QList<QWidget*> tabOrder{nama1, Button19, combobox1, Button20, Memo1, ListBox1, Edit1,  Send,     Edit2,
                                   gameOn, gameOff,  Button1,   Button3,  Button2, Button4,  Button5, SpinEdit1};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    Timer1.setInterval(timeBounds::kRefreshPeriod);
    Timer1.start();
    Timer.setInterval(timeBounds::kPollPeriod);
    Timer2.setPeriod(reshowPeriod());

    buildPopupMenu();
}

void TForm1::buildMainPanel()
{
    Panel2 = named(new Panel(this, palette().color(QPalette::Window)), "Panel2");
    place(Panel2, 10, 10, 687, 188);
    Label1 = label(Panel2, "Label1", QStringLiteral("Online Users:"), {529, 9, 80, 16}, 13, Qt::black);
    Label2 = label(Panel2, "Label2", QStringLiteral("Send Message to:                  Message:"), {3, 122, 186, 13});
    combobox1 = named(new OnlineListView(Panel2), "combobox1");
    place(combobox1, 520, 32, 153, 137);
    setControlFont(combobox1, 13, Qt::black);
    setItemHeight(combobox1, kItemHeight);
    combobox1->listModel().setGhostLook(combobox1->font(), palette().color(QPalette::Disabled, QPalette::Text));
    combobox1->setEnabled(false);
    Button20 = button(Panel2, "Button20", QStringLiteral("refresh"));
    place(Button20, 617, 5, 64, 25);
    Memo1 = named(new ConversationView(Panel2), "Memo1");
    place(Memo1, 127, 8, 378, 105);
    setControlFont(Memo1, 13, Qt::black);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ListBox1 = named(new QListWidget(Panel2), "ListBox1");
    place(ListBox1, 8, 6, 113, 107);
    setControlFont(ListBox1, 13, Qt::black);
    ListBox1->setUniformItemSizes(true);  // new rows are laid out without a pass over all the others
    setItemHeight(ListBox1, kItemHeight);
    Edit1 = named(new QLineEdit(Panel2), "Edit1");
    place(Edit1, 127, 136, 185, 24);
    setControlFont(Edit1, 13, Qt::black);
    edit1Note = note(Panel2, "edit1Note", {127, 162, 278, 16}, Qt::red);
    markOutsideCodePage(Edit1, edit1Note);
    Send = button(Panel2, "Send", QStringLiteral("Send"));
    place(Send, 320, 136, 75, 25);
    Send->setEnabled(false);
    Send->setDefault(true);
    Edit2 = named(new QLineEdit(Panel2), "Edit2");
    place(Edit2, 8, 136, 113, 24);
    setControlFont(Edit2, 13, Qt::black);
    Edit2->setReadOnly(true);
    RadioGroup1 = named(new QGroupBox(QStringLiteral("Game Invitation"), Panel2), "RadioGroup1");
    place(RadioGroup1, 408, 120, 89, 57);
    gameOn = named(new QRadioButton(QStringLiteral("ON"), RadioGroup1), "gameOn");
    place(gameOn, 8, 16, 70, 17);
    gameOff = named(new QRadioButton(QStringLiteral("OFF"), RadioGroup1), "gameOff");
    place(gameOff, 8, 34, 70, 17);
    gameOff->setChecked(true);
    Button1 = button(Panel2, "Button1", QStringLiteral(">>><<<"));
    place(Button1, 496, 152, 49, 25);
    buildShareState();
}

// A quiet note along the foot of the online list, which it leaves readable above it; hidden while
// the share answers.
void TForm1::buildShareState()
{
    shareState = named(new QLabel(Panel2), "shareState");
    place(shareState, 546, 126, 126, 42);  // clear of the width toggle, which reaches into the list
    setControlFont(shareState, 11, Qt::black);
    shareState->setWordWrap(true);
    shareState->setAlignment(Qt::AlignCenter);
    shareState->setFrameShape(QFrame::Box);
    shareState->setAutoFillBackground(true);
    shareState->setBackgroundRole(QPalette::ToolTipBase);
    shareState->hide();
}

void TForm1::buildSignInPanel()
{
    Panel3 = named(new Panel(this, Qt::gray), "Panel3");
    place(Panel3, 8, 10, 513, 185);
    labell = label(Panel3, "labell", QStringLiteral("Insert your name here:"), {161, 57, 159, 20}, 16, Qt::white);
    nama1 = named(new QLineEdit(QStringLiteral("NAMAKU"), Panel3), "nama1");
    place(nama1, 152, 76, 179, 28);
    setControlFont(nama1, 16);
    nama1->setValidator(new UpperCaseValidator(nama1));
    nama1Note = note(Panel3, "nama1Note", {100, 148, 313, 18}, Qt::yellow);
    nama1Note->setAlignment(Qt::AlignCenter);
    markOutsideCodePage(nama1, nama1Note);
    Button19 = button(Panel3, "Button19", QStringLiteral("OK"));
    place(Button19, 212, 117, 75, 25);
    setControlFont(Button19, 16);
    Button19->setDefault(true);
}

void TForm1::buildInvitationBanner()
{
    Panel1 = named(new Panel(this, Qt::red), "Panel1");
    Panel1->setCaption(QStringLiteral("Panel1"));
    place(Panel1, 87, 42, 426, 87);
    labelinvit = named(new QLabel(QStringLiteral("asdasdasdasd"), Panel1), "labelinvit");
    place(labelinvit, 8, 16, 409, 33);
    labelinvit->setAlignment(Qt::AlignCenter);
    setControlFont(labelinvit, 13, Qt::white);
    Button2 = button(Panel1, "Button2", QStringLiteral("Accept"));
    place(Button2, 80, 56, 75, 25);
    Button4 = button(Panel1, "Button4", QStringLiteral("Reject"));
    place(Button4, 256, 56, 75, 25);
    Panel1->hide();
}

// The conversation list's menu. The header starts as "-", a separator line, until the poll
// names the selected conversation in it.
void TForm1::buildPopupMenu()
{
    PopupMenu1 = named(new QMenu(ListBox1), "PopupMenu1");
    PopupMenu1->setSeparatorsCollapsible(false);  // the header's line shows above the separator's
    hoho1 = named(PopupMenu1->addAction(QString()), "hoho1");
    hoho1->setEnabled(false);
    setMenuHeader(QStringLiteral("-"));
    N1 = named(PopupMenu1->addSeparator(), "N1");
    Chat1 = named(PopupMenu1->addAction(QStringLiteral("Chat")), "Chat1");
    Playgame1 = named(PopupMenu1->addAction(QStringLiteral("Play game")), "Playgame1");
    Buzz1 = named(PopupMenu1->addAction(QStringLiteral("Buzz")), "Buzz1");
    Close1 = named(PopupMenu1->addAction(QStringLiteral("Close")), "Close1");
    buildHistoryItems();
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
}

} // namespace xuma
