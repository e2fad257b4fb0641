// Where a duel is decided, without a window: ALICE's duel session on a real folder, with BOB
// signed in beside her. What goes to the game peer's inbox, what the conversations are told, and
// when the duel's windows are to start or go away.
#include "DuelSession.h"
#include "Outbox.h"
#include "RecordingDialogs.h"
#include "Session.h"
#include "ShareThread.h"
#include "SignalCounter.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xuma::testing {
namespace {

const std::string kRefusal = "I can not play with you";

class DuelSessionTest : public ::testing::Test {
protected:
    DuelSessionTest() : folder(temp.path() + "data/")
    {
        std::filesystem::create_directory(folder);
        startAfresh();
    }

    // An empty directory, ALICE in slot 0 and BOB in slot 1, each seeing the other.
    void startAfresh()
    {
        duel.reset();
        outbox.reset();
        alice.reset();
        bob.reset();
        notes.clear();
        writeBytes(folder + "-1", "");
        alice = signedIn("ALICE");
        bob = signedIn("BOB");
        alice->refresh();
        outbox = std::make_unique<Outbox>(*alice);
        duel = std::make_unique<DuelSession>(*alice, *outbox);
        QObject::connect(duel.get(), &DuelSession::note, [this](const std::string& peer, const std::string& text) {
            notes.push_back(peer + ": " + text);
        });
    }

    std::unique_ptr<Session> signedIn(const std::string& name)
    {
        auto session = std::make_unique<Session>(folder, share, nullptr,
                                                 ErrorSink{&dialogs, nullptr, [] { return QStringLiteral("xuma"); }});
        session->start();
        session->signIn(name);
        EXPECT_TRUE(session->signedIn()) << name;
        return session;
    }

    // ALICE invited the peer, who accepted.
    void dueling(const std::string& peer)
    {
        duel->invite(peer);
        duel->receivedAcceptance();
        ASSERT_TRUE(duel->handshake().dueling());
        ASSERT_TRUE(duel->duel().underWay());
    }

    std::string inbox(int slot) const { return readBytes(folder + std::to_string(slot)); }

    TempFolder temp;
    std::string folder;
    RecordingDialogs dialogs;
    ImmediateRunner share;
    std::unique_ptr<Session> alice;
    std::unique_ptr<Session> bob;
    std::unique_ptr<Outbox> outbox;
    std::unique_ptr<DuelSession> duel;
    std::vector<std::string> notes;
};

// Whoever leaves tells a game peer who is still listed, with the refusal every copy takes from
// its game peer; the one who leaves sees it in the conversation either way.
TEST_F(DuelSessionTest, WhoIsToldThatWeLeft)
{
    const struct {
        const char* what;
        const char* gamePeer;  // none: no duel under way
        std::string bobsInboxAfter;
        std::vector<std::string> notes;
        int calledOff;
    } cases[] = {
        {"the game peer is listed", "BOB", "ALICE\r\n" + kRefusal + "\r\n", {"BOB: you left the duel"}, 1},
        {"the game peer is not listed", "DAVE", "", {"DAVE: you left the duel"}, 1},
        {"no duel under way", nullptr, "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        if (c.gamePeer != nullptr)
            dueling(c.gamePeer);
        writeBytes(folder + "1", "");
        SignalCounter calledOff(duel.get(), &DuelSession::calledOff);
        SignalCounter offline(outbox.get(), &Outbox::peerOffline);

        duel->leave();

        EXPECT_EQ(inbox(1), c.bobsInboxAfter);
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(calledOff.count(), c.calledOff);
        EXPECT_EQ(offline.count(), 0) << "leaving is not sending";
        EXPECT_FALSE(duel->handshake().dueling());
        EXPECT_FALSE(duel->duel().underWay());
        EXPECT_TRUE(duel->handshake().switchEnabled());
    }
}

// Every reading of the online list tells whether the game peer is still there; one who is gone
// ends the duel here, with a line on this side and nothing written anywhere.
TEST_F(DuelSessionTest, AGamePeerWhoIsGoneAtARefreshEndsTheDuel)
{
    enum class Bob {
        Running,
        Unlisted,
        Died
    };
    const struct {
        const char* what;
        bool duelUnderWay;
        Bob bob;
        std::vector<std::string> notes;
    } cases[] = {
        {"still listed and running", true, Bob::Running, {}},
        {"no longer listed", true, Bob::Unlisted, {"BOB: BOB left the duel"}},
        {"listed, but the copy died", true, Bob::Died, {"BOB: BOB left the duel"}},
        {"gone with no duel under way", false, Bob::Died, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        if (c.duelUnderWay)
            dueling("BOB");
        if (c.bob == Bob::Unlisted)
            writeBytes(folder + "-1", "ALICE\r\n\r\n");
        if (c.bob == Bob::Died)
            bob.reset();  // no sign-out, no refusal
        const std::string bobsInbox = inbox(1);
        SignalCounter calledOff(duel.get(), &DuelSession::calledOff);

        alice->refresh();

        const bool ended = !c.notes.empty();
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(calledOff.count(), ended ? 1 : 0);
        EXPECT_EQ(duel->handshake().dueling(), c.duelUnderWay && !ended);
        EXPECT_EQ(duel->duel().underWay(), c.duelUnderWay && !ended);
        EXPECT_EQ(inbox(1), bobsInbox);
        alice->refresh();
        EXPECT_EQ(notes, c.notes) << "said once";
    }
}

// What the game peer sent reaches the duel; what anyone sends in the wrong state changes nothing.
TEST_F(DuelSessionTest, RecordsFromTheGamePeerStartEndAndFeedTheDuel)
{
    const struct {
        const char* what;
        bool duelUnderWay;
        std::function<void(DuelSession&)> received;
        int started, calledOff, positions;
        bool underWayAfter;
    } cases[] = {
        {"acceptance", false, [](DuelSession& d) { d.receivedAcceptance(); }, 1, 0, 0, true},
        {"acceptance mid-duel starts afresh", true, [](DuelSession& d) { d.receivedAcceptance(); }, 1, 0, 0, true},
        {"refusal mid-duel", true, [](DuelSession& d) { d.receivedRefusal(); }, 0, 1, 0, false},
        {"refusal with no duel", false, [](DuelSession& d) { d.receivedRefusal(); }, 0, 0, 0, false},
        {"position mid-duel", true, [](DuelSession& d) { d.receivedOpponentPosition('7'); }, 0, 0, 1, true},
        {"position with no duel", false, [](DuelSession& d) { d.receivedOpponentPosition('7'); }, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        duel->invite("BOB");
        if (c.duelUnderWay)
            dueling("BOB");
        SignalCounter started(duel.get(), &DuelSession::started);
        SignalCounter calledOff(duel.get(), &DuelSession::calledOff);
        SignalCounter positions(duel.get(), &DuelSession::opponentPositionReceived);

        c.received(*duel);

        EXPECT_EQ(started.count(), c.started);
        EXPECT_EQ(calledOff.count(), c.calledOff);
        EXPECT_EQ(positions.count(), c.positions);
        EXPECT_EQ(duel->duel().underWay(), c.underWayAfter);
        EXPECT_EQ(duel->handshake().dueling(), c.underWayAfter);
        EXPECT_EQ(duel->duel().opponentPosition().has_value(), c.positions == 1);
    }
}

// The switch is on: the invitation raises the banner (Inbound shows it as a placeholder).
TEST_F(DuelSessionTest, AnInvitationWhileTheSwitchIsOnRaisesTheBanner)
{
    duel->setSwitch(true);
    ASSERT_TRUE(duel->handshake().switchOn());
    duel->receivedInvitation("BOB");
    EXPECT_TRUE(duel->handshake().bannerShown());
    EXPECT_EQ(duel->handshake().inviter(), "BOB");
    EXPECT_FALSE(duel->handshake().switchOn()) << "further invitations are chat lines while this one waits";
}

// The banner's answer goes to the inviter; an inviter who has gone meanwhile gets the offline
// warning, and the banner closes all the same.
TEST_F(DuelSessionTest, TheBannersAnswer)
{
    const struct {
        const char* what;
        const char* inviter;
        void (DuelSession::*answer)();
        std::string bobsInboxAfter;
        int started, offline;
    } cases[] = {
        {"accepted", "BOB", &DuelSession::accept, "ALICE\r\n=y accept\r\n", 1, 0},
        {"rejected", "BOB", &DuelSession::reject, "ALICE\r\n" + kRefusal + "\r\n", 0, 0},
        {"accepted, the inviter gone", "DAVE", &DuelSession::accept, "", 1, 1},
        {"rejected, the inviter gone", "DAVE", &DuelSession::reject, "", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startAfresh();
        duel->setSwitch(true);
        duel->receivedInvitation(c.inviter);
        SignalCounter started(duel.get(), &DuelSession::started);
        SignalCounter offline(outbox.get(), &Outbox::peerOffline);

        (duel.get()->*c.answer)();

        EXPECT_EQ(inbox(1), c.bobsInboxAfter);
        EXPECT_EQ(started.count(), c.started);
        EXPECT_EQ(offline.count(), c.offline);
        EXPECT_FALSE(duel->handshake().bannerShown());
        EXPECT_FALSE(duel->answering());
        EXPECT_EQ(duel->handshake().dueling(), c.started == 1);
        EXPECT_EQ(duel->duel().underWay(), c.started == 1);
    }
}

// The camp, the shot and the outcome go to the game peer as they are made; the outcome is also
// told to the conversation once it is in the game peer's inbox, and frees the switch.
TEST_F(DuelSessionTest, ADecidedDuelSendsItsLineAndFreesTheSwitch)
{
    dueling("BOB");
    std::vector<std::string> shown;
    QObject::connect(duel.get(), &DuelSession::outcomeSent,
                     [&](const std::string& peer, const std::string& line) { shown.push_back(peer + ": " + line); });
    std::vector<std::string> decided;
    QObject::connect(duel.get(), &DuelSession::decided, [&](const std::string& line) { decided.push_back(line); });
    SignalCounter fired(duel.get(), &DuelSession::shotFired);
    writeBytes(folder + "1", "");

    duel->choosePosition(5);
    duel->receivedOpponentPosition('7');
    ASSERT_TRUE(duel->positionTick());
    duel->shoot(7);
    EXPECT_EQ(fired.count(), 1);
    EXPECT_EQ(duel->animationTick(), Duel::Animation::OpponentHit);
    EXPECT_EQ(duel->animationTick(), Duel::Animation::HitShown);
    duel->receivedShotResult(false);
    EXPECT_EQ(duel->outcomeTick().kind, Duel::Outcome::Kind::Ended);

    EXPECT_EQ(inbox(1), "ALICE\r\n=5\r\nALICE\r\n=dor!\r\nALICE\r\nI win\r\n");
    EXPECT_EQ(decided, std::vector<std::string>{"I win"});
    EXPECT_EQ(shown, std::vector<std::string>{"BOB: I win"});
    EXPECT_FALSE(duel->handshake().dueling());
    EXPECT_TRUE(duel->handshake().switchEnabled());
    EXPECT_FALSE(duel->handshake().switchOn());
    EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace xuma::testing
