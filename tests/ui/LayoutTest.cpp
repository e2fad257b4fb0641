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

// Starts one program instance per test and compares its main window with fixed tables of
// positions, captions, fonts, stacking and tab order. Controls are looked up by object name and
// type, so the names in the tables must match the window's exactly. The first test reads geometry;
// the second reads text and fonts, then puts a line in each list to measure a row, and ends with
// the order of children and of the focus chain. Neither test signs in or clicks.
class Layout : public SharedFolderTest {};

TEST_F(Layout, ControlsStandWhereTheWindowIsDrawn)
{
    auto user = start();
    TForm1& f = user->form();
    const struct {
        const char* name;
        QRect rect;
    } cases[] = {
        {"Panel2", {10, 10, 687, 188}},     {"Panel3", {8, 10, 513, 185}},    {"Button3", {8, 198, 297, 19}},
        {"Panel1", {87, 42, 426, 87}},      {"Button5", {547, 192, 75, 20}},  {"SpinEdit1", {624, 192, 41, 22}},
        {"combobox1", {520, 32, 153, 137}}, {"Button20", {617, 5, 64, 25}},   {"Memo1", {127, 8, 378, 105}},
        {"ListBox1", {8, 6, 113, 107}},     {"Edit1", {127, 136, 185, 24}},   {"Send", {320, 136, 75, 25}},
        {"Edit2", {8, 136, 113, 24}},       {"Button1", {496, 152, 49, 25}},  {"RadioGroup1", {408, 120, 89, 57}},
        {"nama1", {152, 76, 179, 28}},      {"Button19", {212, 117, 75, 25}}, {"labelinvit", {8, 16, 409, 33}},
        {"Button2", {80, 56, 75, 25}},      {"Button4", {256, 56, 75, 25}},
    };
    // geometry() is relative to the parent, so these rectangles don't share one origin: Memo1 at
    // (127, 8) inside Panel2 at (10, 10) stands at (137, 18) in the window.
    for (const auto& c : cases)
        EXPECT_EQ(control<QWidget>(f, c.name)->geometry(), c.rect) << c.name;
    EXPECT_EQ(button(f, "Button3")->text(), "ERROR!!! Please reset!!! (click here if there was an error)");
    EXPECT_EQ(button(f, "Button20")->text(), "refresh");
    EXPECT_EQ(label(f, "labell")->text(), "Insert your name here:");
    // Labels stand where drawn and grow to their whole caption.
    EXPECT_EQ(label(f, "labell")->pos(), QPoint(161, 57));
    // The caption's width depends on the fonts installed, so it is measured against the label's
    // own size hint rather than a fixed number.
    EXPECT_GE(label(f, "labell")->width(), label(f, "labell")->sizeHint().width()) << "the whole caption shows";
    EXPECT_EQ(label(f, "Label2")->pos(), QPoint(3, 122));
    EXPECT_EQ(f.height(), 221);
    EXPECT_EQ(f.pos(), QPoint(202, 224));
}

// Within one parent, the later control lies above the earlier one.
void expectStackedInOrder(const QWidget& parent, const QStringList& bottomToTop)
{
    // children() follows the stacking order, last on top. Names outside the expected list are
    // skipped, so other children may stand in between, but a listed control that is missing or has
    // another parent leaves the stack short and fails the comparison.
    QStringList stack;
    for (QObject* child : parent.children()) {
        if (child->isWidgetType() && bottomToTop.contains(child->objectName()))
            stack << child->objectName();
    }
    EXPECT_EQ(stack, bottomToTop) << parent.objectName().toStdString();
}

TEST_F(Layout, ControlsHaveTheirCaptionsFontsStackingAndTabOrder)
{
    auto user = start();
    TForm1& f = user->form();

    EXPECT_EQ(label(f, "Label1")->text(), "Online Users:");
    EXPECT_EQ(label(f, "Label2")->text(), "Send Message to:" + QString(18, ' ') + "Message:");
    EXPECT_EQ(button(f, "Send")->text(), "Send");
    EXPECT_EQ(button(f, "Button1")->text(), ">>><<<");
    EXPECT_EQ(button(f, "Button5")->text(), "HIDE");
    EXPECT_EQ(control<SpinField>(f, "SpinEdit1")->text(), "20");
    EXPECT_EQ(control<QGroupBox>(f, "RadioGroup1")->title(), "Game Invitation");
    EXPECT_TRUE(radioButton(f, "gameOff")->isChecked());
    EXPECT_EQ(label(f, "labelinvit")->text(), "asdasdasdasd");
    // Both buttons carry the default flag at once; neither may take it from the other.
    EXPECT_TRUE(button(f, "Send")->isDefault());
    EXPECT_TRUE(button(f, "Button19")->isDefault());

    const struct {
        const char* name;
        int pixels;
    } fonts[] = {{"Button3", 11}, {"Label2", 11},   {"Send", 11},    {"Label1", 13}, {"combobox1", 13},
                 {"Memo1", 13},   {"ListBox1", 13}, {"Edit1", 13},   {"Edit2", 13},  {"labelinvit", 13},
                 {"labell", 16},  {"nama1", 16},    {"Button19", 16}};
    EXPECT_EQ(f.font().pixelSize(), 11);
    // pixelSize() is -1 for a font set in points, so this also fails when a size is given in the
    // wrong unit.
    for (const auto& c : fonts)
        EXPECT_EQ(control<QWidget>(f, c.name)->font().pixelSize(), c.pixels) << c.name;

    // Rows of both lists are 16 pixels high whatever the font.
    auto* conversations = listBox(f, "ListBox1");
    auto* online = control<OnlineListView>(f, "combobox1");
    conversations->addItem(QStringLiteral("ALICE"));
    const store::Lines listed{"ALICE"};
    online->listModel().show(&listed, {}, listed.size(), 0);
    EXPECT_EQ(conversations->visualItemRect(conversations->item(0)).height(), 16);
    EXPECT_EQ(online->visualRect(online->listModel().index(0)).height(), 16);
    // listed was passed by address and, being declared after user, is destroyed before the window.
    // The model is emptied while the lines still exist.
    online->listModel().show(nullptr, {}, 0, 0);

    // Panel3 overlaps most of Panel2, so their order decides which of the two can be seen and
    // clicked.
    expectStackedInOrder(f, {"Panel2", "Button3", "Panel3", "Panel1", "Button5", "SpinEdit1"});
    expectStackedInOrder(*panel(f, "Panel2"), {"Label1", "Label2", "combobox1", "Button20", "Memo1", "ListBox1",
                                               "Edit1", "Send", "Edit2", "RadioGroup1", "Button1"});

    const QStringList tabOrder{"nama1",   "Button19", "combobox1", "Button20", "Memo1",    "ListBox1",
                               "Edit1",   "Send",     "Edit2",     "gameOn",   "gameOff",  "Button1",
                               "Button3", "Button2",  "Button4",   "Button5",  "SpinEdit1"};
    QStringList walked{"nama1"};
    QWidget* first = field(f, "nama1");
    // The focus chain is a ring that also holds containers and unnamed inner widgets, which are
    // skipped. The walk ends back at nama1 or once all 17 names are found, so a missing control
    // gives a short list, not an endless loop.
    for (QWidget* w = first->nextInFocusChain(); w != first && walked.size() < tabOrder.size();
         w = w->nextInFocusChain()) {
        if (tabOrder.contains(w->objectName()))
            walked << w->objectName();
    }
    EXPECT_EQ(walked, tabOrder);
}

}  // namespace
}  // namespace xuma::testing
