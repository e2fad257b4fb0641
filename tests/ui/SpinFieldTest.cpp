// The number field beside HIDE on its own: what it takes from the keyboard and the clipboard, and
// how it steps.
#include "SpinField.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace xuma::testing {
namespace {

// The field and another control to leave it for, shown and active as on a desktop.
class SpinFieldTest : public ::testing::Test {
protected:
    SpinFieldTest() : spin(new SpinField(&window)), other(new QLineEdit(&window))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(spin);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // Keyboard focus takes effect only in an active window, so the tests must not start before
        // this. A fatal ASSERT contains a return statement that a constructor cannot hold, hence
        // EXPECT.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Declared first so that it exists when the constructor passes its address as parent; it owns
    // both controls, which are therefore not deleted here.
    QWidget window;
    SpinField* spin;
    QLineEdit* other;
};

TEST_F(SpinFieldTest, TakesOnlyNumberKeysButAnyPastedText)
{
    // Taken from the field's own locale, so the expected text holds where the decimal point is a
    // comma.
    const QString point = spin->locale().decimalPoint();
    spin->setFocus();
    spin->setText(QString());
    // The a, the space, x and Z are dropped, while signs are accepted at any position; the
    // remaining text is no whole number, so the value reads 0.
    QTest::keyClicks(spin, "a1 +x-" + point + "9Z");
    EXPECT_EQ(spin->text(), "1+-" + point + "9");
    EXPECT_EQ(spin->value(), 0);

    spin->setText(QString());
    QApplication::clipboard()->setText(QStringLiteral("ten seconds"));
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), "ten seconds");
    EXPECT_EQ(spin->value(), 0);
    other->setFocus();
    EXPECT_EQ(spin->text(), "ten seconds") << "leaving the field keeps its text";
}

TEST_F(SpinFieldTest, StepsByOneWithoutLimits)
{
    spin->setFocus();
    // Text that is no number steps from 0, so "soon" becomes 1; "+7" counts as 7 and loses its
    // sign once rewritten.
    const struct {
        QString text;
        Qt::Key key;
        QString after;
    } cases[] = {
        {"20", Qt::Key_Up, "21"},     {"20", Qt::Key_Down, "19"},     {"0", Qt::Key_Down, "-1"},
        {"-1", Qt::Key_Down, "-2"},   {"soon", Qt::Key_Up, "1"},      {"+7", Qt::Key_Up, "8"},
        {"20", Qt::Key_PageUp, "20"}, {"20", Qt::Key_PageDown, "20"},
    };
    for (const auto& c : cases) {
        spin->setText(c.text);
        QTest::keyClick(spin, c.key);
        EXPECT_EQ(spin->text(), c.after) << c.text.toStdString();
    }
    // 5 goes to 6, 7 and back to 6.
    spin->setText("5");
    spin->stepUp();
    spin->stepUp();
    spin->stepDown();
    EXPECT_EQ(spin->value(), 6) << "the buttons step as the arrows do";
}

}  // namespace
}  // namespace xuma::testing
