#pragma once
// One side of a duel with its two windows and no main window: signed in as ME on a folder of its
// own, with itself as the game peer, so that what the duel sends lands in its own inbox. The two
// windows follow the duel; what they tell each other directly is wired by the test that needs it
// (wireDuelWindows).
#include "DuelSession.h"
#include "Instance.h"
#include "Session.h"
#include "ShareThread.h"
#include "TempFolder.h"
#include "Unit2.h"
#include "Unit3.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace xuma::testing {

class DuelSide {
public:
    explicit DuelSide(Dialogs& dialogs)
        : folder_(prepared(temp_.path() + "data/")),
          session_(folder_, share_, nullptr, ErrorSink{&dialogs, nullptr, [] { return QStringLiteral("xuma"); }}),
          scope(dialogs, duel), battle(duel)
    {
        session_.start();
        session_.signIn("ME");
        EXPECT_TRUE(session_.signedIn());
        duel.invite("ME");
    }

    // A new duel, as the game peer's acceptance starts one.
    void startDuel() { duel.receivedAcceptance(); }

    // The payloads that went to the game peer, oldest first; the invitation first of all.
    std::vector<std::string> sent() const
    {
        const std::string bytes = readBytes(folder_ + "0");
        std::vector<std::string> payloads;
        std::size_t at = 0;
        for (bool sender = true; at < bytes.size(); sender = !sender) {
            const std::size_t end = bytes.find("\r\n", at);
            if (!sender)
                payloads.push_back(bytes.substr(at, end - at));
            at = end + 2;
        }
        return payloads;
    }
    std::string lastSent() const { return sent().back(); }

private:
    static std::string prepared(const std::string& folder)
    {
        std::filesystem::create_directory(folder);
        writeBytes(folder + "-1", "");
        return folder;
    }

    TempFolder temp_;
    std::string folder_;
    ImmediateRunner share_;
    Session session_;
    Outbox outbox_{session_};

public:
    DuelSession duel{session_, outbox_};
    TForm2 scope;
    TForm3 battle;
};

}  // namespace xuma::testing
