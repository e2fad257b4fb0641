// A user directory replaced under a running copy, with the copy in a process of its own, as on
// two workstations: saved by rename (an editor, a sync tool, a restore) or deleted and made anew
// by a reset. Until the copy looks again it shows as a ghost; once it has looked, it holds its
// byte on the new file, nobody else gets its name or slot, and its mail still reaches it.
#include "Processes.h"
#include "../store/StoreTest.h"

#include "store/DataFolder.h"
#include "store/Inbox.h"
#include "store/Liveness.h"
#include "store/UserDirectory.h"
#include "StoreReads.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace xuma::store::test {
namespace {

// ALICE running in a child process. Asked to look, she does what a running copy does before a
// drain: compares the file she holds her byte on with the one at the path, and takes her byte
// again there when they differ. Asked to drain, she answers how many lines she took.
class AliceInAChild {
public:
    explicit AliceInAChild(const std::string& folder)
    {
        int toChild[2];
        int toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0)
            throw std::runtime_error("pipe");
        child_ = startChild([&] {
            ::close(toChild[1]);
            ::close(toParent[0]);
            serve(folder, toChild[0], toParent[1]);
        });
        ::close(toChild[0]);
        ::close(toParent[1]);
        commands_ = toChild[1];
        answers_ = toParent[0];
    }
    ~AliceInAChild()
    {
        ::kill(child_, SIGKILL);
        waitFor(child_);
        ::close(commands_);
        ::close(answers_);
    }

    int ask(char command)
    {
        char answer = -1;
        if (::write(commands_, &command, 1) != 1 || ::read(answers_, &answer, 1) != 1)
            return -1;
        return answer;
    }

private:
    static void serve(const std::string& folder, int commands, int answers)
    {
        SignInResult alice = signIn(folder, "ALICE", Wait::retry());
        std::unique_ptr<SlotLease> lease = std::move(alice.lease);
        char answer = static_cast<char>(alice.slot);
        char command = 0;
        while (::read(commands, &command, 1) == 1 && command != 'q') {
            if (command == 'l' && !lease->isOn(fileStamp(userDirectoryPath(folder)))) {
                OwnSlotCheck check = retakeOwnSlot(folder, alice.slot, "ALICE", Wait::retry());
                lease = std::move(check.lease);
                answer = check.held ? 1 : 0;
            } else if (command == 'd') {
                answer = static_cast<char>(drainInbox(folder, alice.slot, Wait::retry()).size());
            }
            if (::write(answers, &answer, 1) != 1)
                return;
        }
    }

    pid_t child_ = -1;
    int commands_ = -1;
    int answers_ = -1;
};

class ReplacedDirectoryTest : public StoreTest {};

TEST_F(ReplacedDirectoryTest, ACopyInAnotherProcessKeepsItsSlotOnTheNewFile)
{
    const struct {
        const char* what;
        std::function<void()> replace;
        std::string after;
    } cases[] = {
        {"saved by rename",
         [this] {
             put("new", "BOB\r\nALICE\r\n");
             std::filesystem::rename(path("new"), path("-1"));
         },
         "BOB\r\nALICE\r\n"},
        {"deleted, and made anew by a reset",
         [this] {
             std::filesystem::remove(path("-1"));
             resetDirectory(folder_, Wait::none());
         },
         "\r\nALICE\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("-1", "BOB\r\n");
        AliceInAChild alice(folder_);
        ASSERT_EQ(alice.ask('?'), 1) << "her slot";
        c.replace();
        const std::vector<bool> meanwhile = readListing(folder_, Wait::none()).alive;
        EXPECT_FALSE(meanwhile.size() > 1 && meanwhile[1]) << "a ghost until she looks";

        ASSERT_EQ(alice.ask('l'), 1) << "held on the new file";
        EXPECT_EQ(contentOf("-1"), c.after);
        EXPECT_EQ(readListing(folder_, Wait::none()).alive, (std::vector<bool>{false, true}));
        EXPECT_TRUE(signIn(folder_, "alice", Wait::none()).refused);
        const SignInResult dave = signIn(folder_, "DAVE", Wait::none());
        EXPECT_EQ(dave.slot, c.after.rfind("BOB", 0) == 0 ? 2 : 0);
        appendRecord(folder_, 1, "BOB", "still yours", Wait::none());
        EXPECT_EQ(alice.ask('d'), 2);
    }
}

}  // namespace
}  // namespace xuma::store::test
