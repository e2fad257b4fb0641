// The main window as it is drawn: where each control stands, its caption and font, which lies
// above which, and the tab order.
#include "SharedFolder.h"
#include "ConversationView.h"
#include "SpinField.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace xuma::testing {
namespace {

class Layout : public SharedFolderTest {};

TEST_F(Layout, ControlsStandWhereTheWindowIsDrawn)
{
    auto user = start();
    TForm1& f = user->form();
    const struct {
        QWidget* control;
        QRect rect;
    } cases[] = {
        {f.Panel2, {10, 10, 687, 188}},     {f.Panel3, {8, 10, 513, 185}},     {f.Button3, {8, 198, 297, 19}},
        {f.Panel1, {87, 42, 426, 87}},      {f.Button5, {547, 192, 75, 20}},   {f.SpinEdit1, {624, 192, 41, 22}},
        {f.combobox1, {520, 32, 153, 137}}, {f.Button20, {617, 5, 64, 25}},    {f.Memo1, {127, 8, 378, 105}},
        {f.ListBox1, {8, 6, 113, 107}},     {f.Edit1, {127, 136, 185, 24}},    {f.Send, {320, 136, 75, 25}},
        {f.Edit2, {8, 136, 113, 24}},       {f.Button1, {496, 152, 49, 25}},   {f.RadioGroup1, {408, 120, 89, 57}},
        {f.nama1, {152, 76, 179, 28}},      {f.Button19, {212, 117, 75, 25}},  {f.labelinvit, {8, 16, 409, 33}},
        {f.Button2, {80, 56, 75, 25}},      {f.Button4, {256, 56, 75, 25}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.control->geometry(), c.rect) << c.control->objectName().toStdString();
    EXPECT_EQ(f.Button3->text(), "ERROR!!! Please reset!!! (click here if there was an error)");
    EXPECT_EQ(f.Button20->text(), "refresh");
    EXPECT_EQ(f.labell->text(), "Insert your name here:");
    // Labels stand where drawn and grow to their whole caption.
    EXPECT_EQ(f.labell->pos(), QPoint(161, 57));
    EXPECT_GE(f.labell->width(), f.labell->sizeHint().width()) << "the whole caption shows";
    EXPECT_EQ(f.Label2->pos(), QPoint(3, 122));
    EXPECT_EQ(f.height(), 221);
    EXPECT_EQ(f.pos(), QPoint(202, 224));
}

// Within one parent, the later control lies above the earlier one.
void expectStackedInOrder(QWidget* parent, const QList<QWidget*>& bottomToTop)
{
    QList<QWidget*> stack;
    for (QObject* child : parent->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && bottomToTop.contains(widget))
            stack << widget;
    }
    EXPECT_EQ(stack, bottomToTop) << parent->objectName().toStdString();
}

TEST_F(Layout, ControlsHaveTheirCaptionsFontsStackingAndTabOrder)
{
    auto user = start();
    TForm1& f = user->form();

    EXPECT_EQ(f.Label1->text(), "Online Users:");
    EXPECT_EQ(f.Label2->text(), "Send Message to:" + QString(18, ' ') + "Message:");
    EXPECT_EQ(f.Send->text(), "Send");
    EXPECT_EQ(f.Button1->text(), ">>><<<");
    EXPECT_EQ(f.Button5->text(), "HIDE");
    EXPECT_EQ(f.SpinEdit1->text(), "20");
    EXPECT_EQ(f.RadioGroup1->title(), "Game Invitation");
    EXPECT_TRUE(f.gameOff->isChecked());
    EXPECT_EQ(f.labelinvit->text(), "asdasdasdasd");
    EXPECT_TRUE(f.Send->isDefault());
    EXPECT_TRUE(f.Button19->isDefault());

    const struct {
        QWidget* control;
        int pixels;
    } fonts[] = {{&f, 11},         {f.Button3, 11},  {f.Label2, 11},    {f.Send, 11},  {f.Label1, 13},
                 {f.combobox1, 13}, {f.Memo1, 13},   {f.ListBox1, 13},  {f.Edit1, 13}, {f.Edit2, 13},
                 {f.labelinvit, 13}, {f.labell, 16}, {f.nama1, 16},     {f.Button19, 16}};
    for (const auto& c : fonts)
        EXPECT_EQ(c.control->font().pixelSize(), c.pixels) << c.control->objectName().toStdString();

    // Rows of both lists are 16 pixels high whatever the font.
    f.ListBox1->addItem(QStringLiteral("ALICE"));
    const store::Lines listed{"ALICE"};
    f.combobox1->listModel().show(&listed, {}, listed.size(), 0);
    EXPECT_EQ(f.ListBox1->visualItemRect(f.ListBox1->item(0)).height(), 16);
    EXPECT_EQ(f.combobox1->visualRect(f.combobox1->listModel().index(0)).height(), 16);
    f.combobox1->listModel().show(nullptr, {}, 0, 0);

    expectStackedInOrder(&f, {f.Panel2, f.Button3, f.Panel3, f.Panel1, f.Button5, f.SpinEdit1});
    expectStackedInOrder(f.Panel2, {f.Label1, f.Label2, f.combobox1, f.Button20, f.Memo1, f.ListBox1, f.Edit1,
                                    f.Send, f.Edit2, f.RadioGroup1, f.Button1});

    const QList<QWidget*> tabOrder{f.nama1,  f.Button19, f.combobox1, f.Button20, f.Memo1, f.ListBox1,
                                   f.Edit1,  f.Send,     f.Edit2,     f.gameOn,   f.gameOff, f.Button1,
                                   f.Button3, f.Button2, f.Button4,   f.Button5,  f.SpinEdit1};
    QList<QWidget*> walked{f.nama1};
    for (QWidget* w = f.nama1->nextInFocusChain(); w != f.nama1 && walked.size() < tabOrder.size();
         w = w->nextInFocusChain()) {
        if (tabOrder.contains(w))
            walked << w;
    }
    EXPECT_EQ(walked, tabOrder);
}

} // namespace
} // namespace xuma::testing
