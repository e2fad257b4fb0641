#pragma once
// Small pieces shared by the windows: panels with a caption, the upper-case name field rule,
// and placing controls at the pixel positions the windows are drawn with.
#include <QFrame>
#include <QValidator>

class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QWidget;

namespace xuma {

// A raised panel in its own colour.
class Panel : public QFrame {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent, const QColor& colour);
};

// Turns every typed or pasted letter into its single upper-case letter, where the files' code
// page has that letter; any other character stays as typed (µ, ß), so the name is written as
// shown and its length, and the cursor, never change. Line breaks are the file text's business
// (toFileText), which also gives the name its caption.
class UpperCaseValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Shows pasted line breaks as the one blank each of them goes out as (a CR LF too).
class OneLineValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// The control with its objectName set to the name of the member that holds it.
template <typename T>
T* named(T* control, const char* name)
{
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// What bringing a window up does with the keyboard while this program has it.
enum class Keyboard {
    Leave,  // where the user has it
    Take,   // to the window brought up
};

// Brings one of the program's windows up: shown if hidden, and raised. It never takes the
// keyboard from another program, so nothing typed there reaches this one: while another program
// has the keyboard, the window asks for attention instead (the task bar entry flashes). A
// minimised window is restored, and refuses the keyboard until it is on screen.
void showAndRaise(QWidget* window, Keyboard keyboard);

// Brings one of the program's windows up because the user asked for it elsewhere (a click on the
// tray icon or on a notification): shown, restored when minimised, raised, and given the keyboard.
void showForUser(QWidget* window);

// Marks in the one-line field the characters that the files' code page lacks, and shows the note
// while there are any, naming them: they would go out as "?". The marks follow every change of
// the text, made once the change is complete.
void markOutsideCodePage(QLineEdit* field, QLabel* note);

// A peer's name or line is text, never markup: anyone who can write the share can put any name
// on a record, and a name such as <img src="/dev/zero"> shown as rich text makes Qt load a
// device as a picture. Every surface that shows one goes through these.
// The label shows its text as it is, whatever it holds.
void showAsPlainText(QLabel* label);
// A tool tip is taken for rich text whenever it looks like some: one that might be is sent
// escaped as rich text, which shows it as typed; any other goes as it is.
QString plainToolTip(const QString& text);
// A menu item's text with every "&" shown, none taken for a keyboard mnemonic.
QString plainMenuText(const QString& text);
// A window title with every "[*]" shown, none taken for the changed-document mark.
QString plainCaption(const QString& text);

// Geometry relative to the parent, in pixels.
void place(QWidget* control, int left, int top, int width, int height);

// Every row of the list this many pixels high, whatever its font.
void setItemHeight(QListView* list, int pixels);

// Labels grow to show their whole caption, as a label sized by its text would.
void autoSize(QLabel* label);

// The window font at a pixel size; a sans-serif of the same size where "MS Sans Serif" is missing.
QFont windowFont(int pixelSize);

// A font of a pixel size for one control, optionally with its own text colour.
void setControlFont(QWidget* control, int pixelSize, const QColor& colour = QColor());

}  // namespace xuma
