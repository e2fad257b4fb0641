/*
 * Runs real programs as child processes and drives them on an X display of their own. Each process
 * is spawned with an explicit environment and tracked by its pid, where -1 means there is nothing
 * left to signal or reap. The display starts its server first, learns the display number through a
 * pipe, and only then starts the window manager, since every later client needs that number.
 * Queries and key presses go through shell commands whose text output is parsed, and polling
 * bridges the time until a window or its state appears.
 */
#include "Child.h"

#include "../support/TempFolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <map>
#include <sstream>
#include <thread>

namespace xuma::testing {

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    // The limit bounds when a check may begin, not how long it takes: a slow condition can run
    // past it, and a limit of zero returns false without checking once.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool Child::start(std::vector<std::string> argv, std::vector<std::string> env, const std::string& log, int fd3)
{
    // The pointers lead into the by-value strings, which live until the spawn has returned. Both
    // arrays must end in a null pointer.
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Errors share the descriptor opened for output, so both land in the log in the order written.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (fd3 != -1)
        posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    const int failed = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        pid_ = -1;
    return !failed;
}

// Reaping happens here, so an exit status is given once; later calls return -1 again. An end by
// signal counts as 128 plus its number: SIGKILL, 9, gives 137.
int Child::exited()
{
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_)
        return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Child::signal(int number) const
{
    if (pid_ > 0)
        ::kill(pid_, number);
}

void Child::kill(int number)
{
    // Without this guard a pid of -1 would signal every process the user may signal.
    if (pid_ > 0) {
        ::kill(pid_, number);
        // Blocks until the process has ended, so a signal it ignores would hold the caller here.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

bool installed(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string missingTool(std::initializer_list<const char*> tools)
{
    static const std::map<std::string, std::string> packages{
        {"Xvfb", "xvfb"},          {"openbox", "openbox"}, {"xdotool", "xdotool"},    {"xprop", "x11-utils"},
        {"xwininfo", "x11-utils"}, {"xev", "x11-utils"},   {"xmessage", "x11-utils"}, {"trayer", "trayer"},
        {"dunst", "dunst"},        {"dunstctl", "dunst"},  {"dbus-daemon", "dbus"},   {"dbus-send", "dbus"}};
    for (const char* tool : tools) {
        if (!installed(tool)) {
            const auto package = packages.find(tool);
            // A tool without an entry in the table, such as sqlite3, is reported without a
            // package.
            return std::string(tool) + " is not installed" +
                   (package == packages.end() ? std::string() : " (Debian package " + package->second + ")");
        }
    }
    return {};
}

// A window manager's first start reads its themes and fonts, which takes far longer on a busy
// machine than anything the tests wait for later.
bool PrivateDisplay::start(const std::string& logFolder)
{
    const auto managing = [&] {
        return run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
    };
    // The order matters: environment() reads the display number that startServer() has just set.
    return startServer(logFolder) &&
           windowManager_.start({"openbox"}, environment(logFolder), logFolder + "openbox.log") &&
           waitFor(managing, std::chrono::seconds(90));
}

std::string PrivateDisplay::whyNotStarted(const std::string& logFolder) const
{
    // A lone ":" is what remains when the server wrote no number, hence the test for more than one
    // character.
    std::string why = display_.size() > 1 ? "no window manager came up on display " + display_ : "Xvfb told no display";
    for (const char* log : {"xvfb.log", "openbox.log"})
        why += std::string("\n--- ") + log + ":\n" + readBytes(logFolder + log);
    return why;
}

// Xvfb picks a free display number itself and tells it on descriptor 3.
bool PrivateDisplay::startServer(const std::string& logFolder)
{
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy made as descriptor 3 stays
    // open there.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    std::vector<std::string> argv{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    if (keepScreen_)
        argv.insert(argv.end(), {"-fbdir", logFolder});
    screenFile_ = keepScreen_ ? logFolder + "Xvfb_screen0" : std::string();
    const bool started = server_.start(std::move(argv), {"PATH=/usr/bin:/bin"}, logFolder + "xvfb.log", pipeFds[1]);
    // With this end still open here, the read below would never see end of file if the server died
    // silently.
    close(pipeFds[1]);
    std::string number;
    char c;
    // Reads up to the newline: "99\n" makes the display ":99".
    while (started && read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeFds[0]);
    display_ = ":" + number;
    return started && !number.empty();
}

std::vector<std::string> PrivateDisplay::environment(const std::string& home) const
{
    return {"DISPLAY=" + display_, "HOME=" + home, "PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=xcb"};
}

std::string PrivateDisplay::run(const std::string& command) const
{
    // The shell parses the command, so callers quote for it. Errors are dropped, and a failed tool
    // often shows just as empty output.
    const std::string line = "DISPLAY=" + display_ + " " + command + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

std::vector<std::string> PrivateDisplay::windowsShown(pid_t pid) const
{
    std::istringstream ids(run("xdotool search --onlyvisible --pid " + std::to_string(pid)));
    std::vector<std::string> windows;
    for (std::string id; ids >> id;)
        windows.push_back(id);
    return windows;
}

std::optional<PrivateDisplay::Placement> PrivateDisplay::placement(const std::string& window) const
{
    const std::string info = run("xwininfo -id " + window);
    Placement placed{};
    // Reads the number after the label's first occurrence: "Width: 720" gives 720.
    const auto field = [&](const std::string& label, int& value) {
        const auto at = info.find(label);
        return at != std::string::npos && std::sscanf(info.c_str() + at + label.size(), " %d", &value) == 1;
    };
    if (!field("Absolute upper-left X:", placed.left) || !field("Absolute upper-left Y:", placed.top) ||
        !field("Width:", placed.width))
        return std::nullopt;
    return placed;
}

std::string PrivateDisplay::startKeyLogger(Child& program, const std::string& logFolder) const
{
    std::string window;
    const bool focused =
        program.start({"xev", "-geometry", "500x400+150+150"}, environment(logFolder), logFolder + "xev.log") &&
        waitFor([&] {
            // The window must be both shown and active before its id counts, as keys typed earlier
            // would go elsewhere.
            std::istringstream ids(run("xdotool search --onlyvisible --name '^Event Tester$'"));
            return static_cast<bool>(ids >> window) && run("xdotool getactivewindow") == window + "\n";
        });
    return focused ? window : std::string();
}

void PrivateDisplay::typeLine(const std::string& text) const
{
    // The text stands between single quotes in the shell command, so it must not contain one
    // itself.
    run("xdotool type --delay 30 '" + text + "'");
    run("xdotool key Return");
}

bool PrivateDisplay::signIn(const std::string& mainWindow, const std::string& name) const
{
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Typing goes to whichever window is active, so the name waits until that is the main window.
    if (!waitFor([&] { return run("xdotool getactivewindow") == mainWindow + "\n"; }))
        return false;
    typeLine(name);
    return waitFor([&] { return run("xdotool getwindowname " + mainWindow) == upper + "\n"; });
}

}  // namespace xuma::testing
