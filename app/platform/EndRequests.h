#pragma once
// Turns the system's requests to end the program (the desktop session ending, a terminal
// closing, kill) into an ordinary close of the main window, so the user is signed out as when
// the window's close box is clicked.
#include <QObject>

#include <functional>

namespace xuma {

class EndRequests : public QObject {
    Q_OBJECT
public:
    // Calls `close` on the user-interface thread whenever such a request arrives.
    explicit EndRequests(std::function<void()> close);
    ~EndRequests() override;

private:
    std::function<void()> close_;
};

}  // namespace xuma
