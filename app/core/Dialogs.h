#pragma once
// The program's message boxes, behind one interface so that tests can record them instead of
// waiting for a click.
#include <QString>

class QWidget;

namespace xuma {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The program's own warnings: text, short title, a single OK button.
    virtual void warning(QWidget* parent, const QString& text, const QString& title) = 0;

    // A failed file access: error icon, titled with the application title.
    virtual void error(QWidget* parent, const QString& text, const QString& title) = 0;

    // A question before something that cannot be undone: true only for Yes.
    virtual bool question(QWidget* parent, const QString& text, const QString& title) = 0;

    // Error boxes read as sentences: a final "." is added unless the text ends in one.
    void reportError(QWidget* parent, const QString& text, const QString& applicationTitle);
};

}  // namespace xuma
