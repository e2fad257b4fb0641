#pragma once
// What the tests of the real binary share: a child process that is killed and reaped when it
// goes out of scope, and a wait for a condition with a generous limit.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace xuma::testing {

// Polls the condition until it holds or the limit has passed; true when it held.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20));

class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { kill(SIGKILL); }

    // Starts argv[0] (looked up on PATH unless it names a path) with the environment given, its
    // output and errors to `log`. `fd3` becomes the child's descriptor 3 when it is not -1.
    bool start(std::vector<std::string> argv, std::vector<std::string> env, const std::string& log, int fd3 = -1);

    pid_t pid() const { return pid_; }

    // Exit status once the process has ended, -1 while it runs.
    int exited();

    // Sends the signal and leaves the process to end as it will.
    void signal(int number) const;

    // Sends the signal and waits for the process to end.
    void kill(int signal);

private:
    pid_t pid_ = -1;
};

// Whether a program is on the PATH.
bool installed(const char* tool);

// Why a test cannot run here: the first of the tools given that is not on the PATH, with the
// Debian package that brings it, as a skip's one line; empty when all of them are there.
std::string missingTool(std::initializer_list<const char*> tools);

// A private X display with a real window manager, for tests of the program's windows: Xvfb on a
// display number it picks itself, and openbox, both ended with this object.
class PrivateDisplay {
public:
    // Starts both, their logs in `logFolder`; true once the window manager has come up.
    bool start(const std::string& logFolder);
    // Why start failed: which of the two did not come up, and their logs.
    std::string whyNotStarted(const std::string& logFolder) const;

    // The environment of a program on this display, with its home folder.
    std::vector<std::string> environment(const std::string& home) const;
    // Output of an X client run against this display.
    std::string run(const std::string& command) const;
    // The windows of a process shown on this display, as xdotool finds them.
    std::vector<std::string> windowsShown(pid_t pid) const;
    // Where a window's client area lies on the screen and how wide it is, as xwininfo tells;
    // nullopt while it does not.
    struct Placement {
        int left;
        int top;
        int width;
    };
    std::optional<Placement> placement(const std::string& window) const;
    // Another program with the keyboard: xev, which logs every key it gets to xev.log in the
    // folder given. Its window, or empty when it never got the keyboard.
    std::string startKeyLogger(Child& program, const std::string& logFolder) const;
    // A line typed as a user types it, into the window that has the keyboard, then Enter.
    void typeLine(const std::string& text) const;
    // Once the main window has the keyboard, types the name in lower case; true when the window
    // then carries it in capitals, signed in.
    bool signIn(const std::string& mainWindow, const std::string& name) const;
    const std::string& name() const { return display_; }
    // Asked for before start: the screen is also kept in a file (an XWD image in the log folder),
    // which a test reads to see what a program draws. Only the tests that read it ask for it;
    // the others keep the server's screen in memory, as before.
    void keepScreenInFile() { keepScreen_ = true; }
    const std::string& screenFile() const { return screenFile_; }
    // The display goes away, as when the X server dies.
    void kill() { server_.kill(SIGKILL); }

private:
    bool startServer(const std::string& logFolder);

    std::string display_;
    bool keepScreen_ = false;
    std::string screenFile_;
    Child server_;
    Child windowManager_;
};

}  // namespace xuma::testing
