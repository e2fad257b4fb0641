#pragma once
// A window's control, found by its object name as a user finds it by its place and caption:
// tests and benches drive a window from outside, never through its members. A name the window
// does not have, or a control of another kind, is an error that names it.
#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

namespace xuma::testing {

template <class Control>
Control* control(const QObject& window, const char* name)
{
    auto* found = window.findChild<Control*>(QString::fromLatin1(name));
    if (found == nullptr)
        throw std::logic_error(window.objectName().toStdString() + " has no control " + name + " of that kind");
    return found;
}

}  // namespace xuma::testing
