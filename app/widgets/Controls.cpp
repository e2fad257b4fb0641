#include "Controls.h"

#include "FileText.h"
#include "TimeBounds.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextCharFormat>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace xuma {

Panel::Panel(QWidget* parent, const QColor& colour) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

QValidator::State UpperCaseValidator::validate(QString& input, int& /*pos*/) const
{
    for (QChar& c : input) {
        const QChar upper = c.toUpper();
        if (upper != c && inFileCodePage(upper))
            c = upper;
    }
    return Acceptable;
}

QValidator::State OneLineValidator::validate(QString& input, int& pos) const
{
    if (!input.contains(u'\r') && !input.contains(u'\n') && !input.contains(QChar(u'\0')))
        return Acceptable;
    pos = static_cast<int>(asOneLine(input.left(pos)).size());
    input = asOneLine(input);
    pos = std::min(pos, static_cast<int>(input.size()));
    return Acceptable;
}

namespace {
// Asks for attention once the window system shows the window: a request made while the window
// is still being mapped is lost in the window manager's own first reading of its state.
class AttentionOnceExposed : public QObject {
public:
    static constexpr const char* kName = "attentionOnceExposed";

    explicit AttentionOnceExposed(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QString::fromLatin1(kName));
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && window_->windowHandle()->isExposed()) {
            QApplication::alert(window_);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
};

void askForAttention(QWidget* window, bool wasOnScreen)
{
    if (wasOnScreen)
        QApplication::alert(window);
    else if (window->findChild<QObject*>(QString::fromLatin1(AttentionOnceExposed::kName),
                                         Qt::FindDirectChildrenOnly) == nullptr)
        new AttentionOnceExposed(window);
}

// A window on its way back from the task bar, until the window system shows it. Window managers
// hand the keyboard to a window they restore (openbox does, whatever the hints say): unless the
// program gives it the keyboard itself, the window refuses it meanwhile, and takes it again as
// soon as it is on screen, or after a while in any case. While it is on its way, records that
// arrive do not restore it once more.
class Restoring : public QObject {
public:
    Restoring(QWindow* window, bool refuseKeyboard) : QObject(window), window_(window), refused_(refuseKeyboard)
    {
        if (refused_)
            window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        window->installEventFilter(this);
        QTimer::singleShot(timeBounds::kKeyboardRefusedAtMost, this, &Restoring::done);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && window_->isExposed())
            done();
        return false;
    }

private:
    void done()
    {
        if (refused_)
            window_->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        window_->removeEventFilter(this);
        deleteLater();
    }

    QWindow* window_;
    bool refused_;
};

// Minimised, as far as the window system has told the program yet: shown, but not on screen.
bool minimised(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return window->isMinimized() || (window->isVisible() && handle != nullptr && !handle->isExposed());
}

// Taken off the task bar and shown afresh, which window managers treat as a new window: one the
// program shows without asking for the keyboard is left without it.
void restore(QWidget* window, bool takesKeyboard)
{
    QWindow* handle = window->windowHandle();
    if (handle->findChild<Restoring*>(QString(), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    new Restoring(handle, !takesKeyboard);
    window->hide();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}
}  // namespace

void showAndRaise(QWidget* window, Keyboard keyboard)
{
    const bool programHasKeyboard = QApplication::activeWindow() != nullptr;
    const bool takesKeyboard = programHasKeyboard && keyboard == Keyboard::Take;
    if (minimised(window))
        restore(window, takesKeyboard);
    // Shown by the program, not by the user: the window system is not to hand it the keyboard.
    // The attribute is read when the native window is made; for one that exists, the property
    // through which it reaches the window system is set as well.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    if (window->windowHandle() != nullptr)
        window->windowHandle()->setProperty("_q_showWithoutActivating", true);
    const bool wasOnScreen =
        window->isVisible() && window->windowHandle() != nullptr && window->windowHandle()->isExposed();
    window->show();
    window->raise();
    if (!programHasKeyboard)
        askForAttention(window, wasOnScreen);
    else if (takesKeyboard)
        window->activateWindow();
}

void showForUser(QWidget* window)
{
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (window->windowHandle() != nullptr)
        window->windowHandle()->setProperty("_q_showWithoutActivating", false);
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

namespace {

// Of the characters that would go out as "?", those the field marks: the ones within `reach` of
// the cursor, side by side ones joined into one stretch.
std::vector<TextRange> marksNear(const std::vector<TextRange>& outside, qsizetype cursor, qsizetype reach)
{
    std::vector<TextRange> marks;
    for (const TextRange& range : outside) {
        if (range.start + range.length < cursor - reach || range.start > cursor + reach)
            continue;
        if (!marks.empty() && marks.back().start + marks.back().length == range.start)
            marks.back().length += range.length;
        else
            marks.push_back(range);
    }
    return marks;
}

// A one-line field draws formats that an input method gives it, placed from the cursor: the one
// way to colour single characters in it.
void applyMarks(QLineEdit* field, const std::vector<TextRange>& marks)
{
    QTextCharFormat mark;
    mark.setForeground(QColor(Qt::red));
    mark.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    mark.setUnderlineColor(QColor(Qt::red));
    QList<QInputMethodEvent::Attribute> formats;
    const qsizetype cursor = field->cursorPosition();
    for (const TextRange& range : marks)
        formats << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, int(range.start - cursor),
                                                int(range.length), mark);
    QInputMethodEvent event(QString(), formats);
    QCoreApplication::sendEvent(field, &event);
}

// The lacking characters, each once, the first few of them.
QString lackingCharacters(const QString& text, const std::vector<TextRange>& outside)
{
    constexpr qsizetype kNamed = 8;
    QStringList named;
    for (const TextRange& range : outside) {
        const QString character = text.mid(range.start, range.length);
        if (!named.contains(character))
            named << character;
        if (named.size() == kNamed)
            break;
    }
    return named.join(QLatin1Char(' '));
}

// Keeps the marks of one field. While an input method composes text in the field the marks wait:
// their event would end the composition. They follow once it has put its text in.
// Only the characters around the cursor are marked, which is all a field shows: each mark is laid
// out and drawn apart, and a line of 32,767 marked characters cost the window a fifth of a second
// at every key. The marks follow the cursor when it goes further.
class CodePageMarks : public QObject {
public:
    static constexpr qsizetype kReach = 1024;

    CodePageMarks(QLineEdit* field, QLabel* note) : QObject(field), field_(field), note_(note)
    {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, &CodePageMarks::showSoon);
        connect(field, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
            if (!applying_ && std::abs(now - markedAround_) > kReach / 2)
                showSoon();
        });
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::InputMethod && !applying_) {
            composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
            if (!composing_)
                showSoon();
        }
        return false;
    }

private:
    // Once the change is complete: a key, a paste or a composition may change the text more than once.
    void showSoon()
    {
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(this, &CodePageMarks::show, Qt::QueuedConnection);
    }

    void show()
    {
        pending_ = false;
        if (composing_)
            return;
        const QString text = field_->text();
        const std::vector<TextRange> outside = outsideFileCodePage(text);
        markedAround_ = field_->cursorPosition();
        const std::vector<TextRange> marks = marksNear(outside, markedAround_, kReach);
        // A field without marks is laid out once per change, not twice.
        if (!marks.empty() || marked_) {
            applying_ = true;
            applyMarks(field_, marks);
            applying_ = false;
        }
        marked_ = !marks.empty();
        if (outside.empty()) {
            note_->hide();
            return;
        }
        note_->setText(lackingCharacters(text, outside) + QStringLiteral(" would arrive as \"?\""));
        note_->show();
        note_->raise();
    }

    QLineEdit* field_;
    QLabel* note_;
    qsizetype markedAround_ = 0;  // the cursor's place when the marks were made
    bool marked_ = false;         // the field holds marks
    bool pending_ = false;
    bool composing_ = false;
    bool applying_ = false;
};

}  // namespace

void markOutsideCodePage(QLineEdit* field, QLabel* note)
{
    note->hide();
    new CodePageMarks(field, note);
}

void showAsPlainText(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
}

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString plainMenuText(const QString& text)
{
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString plainCaption(const QString& text)
{
    QString shown = text;
    return shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

void place(QWidget* control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
}

namespace {
class FixedHeightDelegate : public QStyledItemDelegate {
public:
    FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};
}  // namespace

// With every item as high as the others, the list places any number of them without measuring
// each one at every change: a flood of new conversations costs no layout of the whole list.
void setItemHeight(QListView* list, int pixels)
{
    list->setItemDelegate(new FixedHeightDelegate(pixels, list));
    list->setUniformItemSizes(true);
}

void autoSize(QLabel* label)
{
    label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
}

QFont windowFont(int pixelSize)
{
    // Arial's metrics come closest to the small sans-serif the window is drawn with.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

void setControlFont(QWidget* control, int pixelSize, const QColor& colour)
{
    control->setFont(windowFont(pixelSize));
    if (colour.isValid()) {
        QPalette p = control->palette();
        p.setColor(QPalette::WindowText, colour);
        p.setColor(QPalette::Text, colour);
        control->setPalette(p);
    }
}

}  // namespace xuma
