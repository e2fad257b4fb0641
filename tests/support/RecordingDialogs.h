#pragma once
// Dialogs for tests: every box returns at once and is remembered.
#include "Dialogs.h"

#include <QString>

#include <vector>

namespace xuma::testing {

struct ShownBox {
    enum class Kind {
        Warning,
        Error,
        Question
    } kind;
    QString text;
    QString title;
};

class RecordingDialogs : public Dialogs {
public:
    void warning(QWidget*, const QString& text, const QString& title) override
    {
        shown.push_back({ShownBox::Kind::Warning, text, title});
    }
    void error(QWidget*, const QString& text, const QString& title) override
    {
        shown.push_back({ShownBox::Kind::Error, text, title});
    }
    bool question(QWidget*, const QString& text, const QString& title) override
    {
        shown.push_back({ShownBox::Kind::Question, text, title});
        return answer;
    }

    bool answer = true;  // what every question is answered

    std::vector<ShownBox> shown;
};

}  // namespace xuma::testing
