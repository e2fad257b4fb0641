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
#include <QTimer>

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
    showAsPlainText(control);  // it names characters the user pasted, from anywhere
    place(control, drawn.x(), drawn.y(), drawn.width(), drawn.height());
    setControlFont(control, 12, colour);
    return control;
}
}  // namespace

void TForm1::buildWindow()
{
    setWindowTitle(QString::fromLatin1(kDesignCaption));
    setFont(windowFont(11));
    move(202, 224);
    // Fixed border with system menu and minimize only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    buildMainPanel();
    ui.Button3 = button(this, "Button3", QStringLiteral("ERROR!!! Please reset!!! (click here if there was an error)"));
    place(ui.Button3, 8, 198, 297, 19);
    buildSignInPanel();
    buildInvitationBanner();
    ui.Button5 = button(this, "Button5", QStringLiteral("HIDE"));
    place(ui.Button5, 547, 192, 75, 20);
    ui.SpinEdit1 = named(new SpinField(this), "SpinEdit1");
    ui.SpinEdit1->setValue(20);
    place(ui.SpinEdit1, 624, 192, 41, 22);

    const QList<QWidget*> tabOrder{ui.nama1,   ui.Button19, ui.combobox1, ui.Button20, ui.Memo1,    ui.ListBox1,
                                   ui.Edit1,   ui.Send,     ui.Edit2,     ui.gameOn,   ui.gameOff,  ui.Button1,
                                   ui.Button3, ui.Button2,  ui.Button4,   ui.Button5,  ui.SpinEdit1};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    ui.Timer1 = named(new QTimer(this), "Timer1");
    ui.Timer = named(new QTimer(this), "Timer");
    ui.Timer2 = named(new LongTimer(this), "Timer2");
    ui.Timer1->setInterval(timeBounds::kRefreshPeriod);
    ui.Timer1->start();
    ui.Timer->setInterval(timeBounds::kPollPeriod);
    ui.Timer2->setPeriod(reshowPeriod());

    buildPopupMenu();
}

void TForm1::buildMainPanel()
{
    ui.Panel2 = named(new Panel(this, palette().color(QPalette::Window)), "Panel2");
    place(ui.Panel2, 10, 10, 687, 188);
    ui.Label1 = label(ui.Panel2, "Label1", QStringLiteral("Online Users:"), {529, 9, 80, 16}, 13, Qt::black);
    ui.Label2 =
        label(ui.Panel2, "Label2", QStringLiteral("Send Message to:                  Message:"), {3, 122, 186, 13});
    ui.combobox1 = named(new OnlineListView(ui.Panel2), "combobox1");
    place(ui.combobox1, 520, 32, 153, 137);
    setControlFont(ui.combobox1, 13, Qt::black);
    setItemHeight(ui.combobox1, kItemHeight);
    ui.combobox1->listModel().setGhostLook(ui.combobox1->font(), palette().color(QPalette::Disabled, QPalette::Text));
    ui.combobox1->setEnabled(false);
    ui.Button20 = button(ui.Panel2, "Button20", QStringLiteral("refresh"));
    place(ui.Button20, 617, 5, 64, 25);
    ui.Memo1 = named(new ConversationView(ui.Panel2), "Memo1");
    ui.Memo1->setGeometry(kConversationViewPlace);
    setControlFont(ui.Memo1, 13, Qt::black);
    ui.Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui.ListBox1 = named(new QListWidget(ui.Panel2), "ListBox1");
    place(ui.ListBox1, 8, 6, 113, 107);
    setControlFont(ui.ListBox1, 13, Qt::black);
    ui.ListBox1->setUniformItemSizes(true);  // new rows are laid out without a pass over all the others
    setItemHeight(ui.ListBox1, kItemHeight);
    ui.Edit1 = named(new QLineEdit(ui.Panel2), "Edit1");
    place(ui.Edit1, 127, 136, 185, 24);
    setControlFont(ui.Edit1, 13, Qt::black);
    ui.Edit1->setValidator(new OneLineValidator(ui.Edit1));
    ui.edit1Note = note(ui.Panel2, "edit1Note", {127, 162, 278, 16}, Qt::red);
    markOutsideCodePage(ui.Edit1, ui.edit1Note);
    ui.Send = button(ui.Panel2, "Send", QStringLiteral("Send"));
    place(ui.Send, 320, 136, 75, 25);
    ui.Send->setEnabled(false);
    ui.Send->setDefault(true);
    ui.Edit2 = named(new QLineEdit(ui.Panel2), "Edit2");
    place(ui.Edit2, 8, 136, 113, 24);
    setControlFont(ui.Edit2, 13, Qt::black);
    ui.Edit2->setReadOnly(true);
    ui.RadioGroup1 = named(new QGroupBox(QStringLiteral("Game Invitation"), ui.Panel2), "RadioGroup1");
    place(ui.RadioGroup1, 408, 120, 89, 57);
    ui.gameOn = named(new QRadioButton(QStringLiteral("ON"), ui.RadioGroup1), "gameOn");
    place(ui.gameOn, 8, 16, 70, 17);
    ui.gameOff = named(new QRadioButton(QStringLiteral("OFF"), ui.RadioGroup1), "gameOff");
    place(ui.gameOff, 8, 34, 70, 17);
    ui.gameOff->setChecked(true);
    ui.Button1 = button(ui.Panel2, "Button1", QStringLiteral(">>><<<"));
    place(ui.Button1, 496, 152, 49, 25);
    buildShareState();
}

// A quiet note along the foot of the online list, which it leaves readable above it; hidden while
// the share answers.
void TForm1::buildShareState()
{
    ui.shareState = named(new QLabel(ui.Panel2), "shareState");
    place(ui.shareState, 546, 126, 126, 42);  // clear of the width toggle, which reaches into the list
    setControlFont(ui.shareState, 11, Qt::black);
    ui.shareState->setWordWrap(true);
    ui.shareState->setAlignment(Qt::AlignCenter);
    ui.shareState->setFrameShape(QFrame::Box);
    ui.shareState->setAutoFillBackground(true);
    ui.shareState->setBackgroundRole(QPalette::ToolTipBase);
    ui.shareState->hide();
}

void TForm1::buildSignInPanel()
{
    ui.Panel3 = named(new Panel(this, Qt::gray), "Panel3");
    place(ui.Panel3, 8, 10, 513, 185);
    ui.labell = label(ui.Panel3, "labell", QStringLiteral("Insert your name here:"), {161, 57, 159, 20}, 16, Qt::white);
    ui.nama1 = named(new QLineEdit(QStringLiteral("NAMAKU"), ui.Panel3), "nama1");
    place(ui.nama1, 152, 76, 179, 28);
    setControlFont(ui.nama1, 16);
    ui.nama1->setValidator(new UpperCaseValidator(ui.nama1));
    ui.nama1Note = note(ui.Panel3, "nama1Note", {100, 148, 313, 18}, Qt::yellow);
    ui.nama1Note->setAlignment(Qt::AlignCenter);
    markOutsideCodePage(ui.nama1, ui.nama1Note);
    ui.signInWait = note(ui.Panel3, "signInWait", {100, 164, 313, 18}, Qt::white);
    ui.signInWait->setAlignment(Qt::AlignCenter);
    ui.signInWait->setText(QStringLiteral("Many are signing in or out: waiting for the user list..."));
    ui.signInWait->hide();
    ui.Button19 = button(ui.Panel3, "Button19", QStringLiteral("OK"));
    place(ui.Button19, 212, 117, 75, 25);
    setControlFont(ui.Button19, 16);
    ui.Button19->setDefault(true);
}

// After a lost slot the panel stands over the online list, which has nothing to offer until the
// copy is signed in again, and leaves the conversations, the message field and Send in sight.
void TForm1::placeSignInPanelBeside()
{
    place(ui.Panel3, 528, 10, 169, 180);
    place(ui.labell, 4, 24, 161, 40);
    ui.labell->setWordWrap(true);
    ui.labell->setAlignment(Qt::AlignCenter);
    place(ui.nama1, 4, 70, 161, 28);
    place(ui.Button19, 47, 108, 75, 25);
    place(ui.nama1Note, 4, 138, 161, 36);
    ui.nama1Note->setWordWrap(true);
}

void TForm1::buildInvitationBanner()
{
    ui.Panel1 = named(new Panel(this, Qt::red), "Panel1");
    place(ui.Panel1, 87, 42, 426, 87);
    ui.labelinvit = named(new QLabel(QStringLiteral("asdasdasdasd"), ui.Panel1), "labelinvit");
    showAsPlainText(ui.labelinvit);  // the inviter's name
    place(ui.labelinvit, 8, 16, 409, 33);
    ui.labelinvit->setAlignment(Qt::AlignCenter);
    setControlFont(ui.labelinvit, 13, Qt::white);
    ui.Button2 = button(ui.Panel1, "Button2", QStringLiteral("Accept"));
    place(ui.Button2, 80, 56, 75, 25);
    ui.Button4 = button(ui.Panel1, "Button4", QStringLiteral("Reject"));
    place(ui.Button4, 256, 56, 75, 25);
    ui.Panel1->hide();
}

// The conversation list's menu. The header starts as "-", a separator line, until the poll
// names the selected conversation in it.
void TForm1::buildPopupMenu()
{
    ui.PopupMenu1 = named(new QMenu(ui.ListBox1), "PopupMenu1");
    ui.PopupMenu1->setSeparatorsCollapsible(false);  // the header's line shows above the separator's
    ui.hoho1 = named(ui.PopupMenu1->addAction(QString()), "hoho1");
    ui.hoho1->setEnabled(false);
    setMenuHeader(QStringLiteral("-"));
    ui.N1 = named(ui.PopupMenu1->addSeparator(), "N1");
    ui.Chat1 = named(ui.PopupMenu1->addAction(QStringLiteral("Chat")), "Chat1");
    ui.Playgame1 = named(ui.PopupMenu1->addAction(QStringLiteral("Play game")), "Playgame1");
    ui.Buzz1 = named(ui.PopupMenu1->addAction(QStringLiteral("Buzz")), "Buzz1");
    ui.Close1 = named(ui.PopupMenu1->addAction(QStringLiteral("Close")), "Close1");
    buildHistoryItems();
    ui.ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
}

}  // namespace xuma
