// The agreement on a duel without a window: the switch, the banner, the game peer and whether a
// duel is under way, step by step from the state at start.
#include "Handshake.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using xuma::Handshake;

namespace {

// All that can be seen of a Handshake at one moment, compared as a whole so that a step cannot
// change something unnoticed. The runs fill it by position, so the order of the fields must not
// change. PrintTo lets a failed comparison read as words.
struct State {
    bool on;
    bool switchEnabled;
    bool banner;
    std::string gamePeer;
    bool dueling;
    bool operator==(const State&) const = default;
    friend void PrintTo(const State& s, std::ostream* os)
    {
        *os << (s.on ? "ON" : "OFF") << (s.switchEnabled ? " enabled" : " disabled")
            << (s.banner ? ", banner" : ", no banner") << ", game peer \"" << s.gamePeer << '"'
            << (s.dueling ? ", dueling" : "");
    }
};

// The order follows the fields of State; two bools swapped here would still compile.
State stateOf(const Handshake& h)
{
    return {h.switchOn(), h.switchEnabled(), h.bannerShown(), h.gamePeer(), h.dueling()};
}

// One action with both things expected of it: endsDuel is compared with what the call returns, and
// after with the full state that follows.
struct Step {
    const char* what;
    std::function<bool(Handshake&)> step;  // true when the step ended a duel under way
    bool endsDuel;
    State after;
};

// Each run starts from the state at start: "OFF", enabled, no banner, no game peer.
struct Run {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::vector<Step> steps;
};

// Wraps calls that report nothing, so they fit a Step whose answer is false.
bool none(std::function<void()> step)
{
    step();
    return false;
}

// The invited side of a duel in one step, for runs concerned only with how the duel ends.
const auto kAccepted = [](Handshake& h) {
    return none([&] {
        h.setSwitch(true);
        h.invitationReceived("ALICE");
        h.accepted();
    });
};
// The inviting side: no switch and no banner, as the duel starts when the acceptance arrives.
const auto kInvitedAndAccepted = [](Handshake& h) {
    return none([&] {
        h.invite("BOB");
        h.acceptanceReceived();
    });
};

class Handshakes : public ::testing::TestWithParam<Run> {};

// Each run has its own Handshake, and its steps build on one another, so after a first failure the
// later steps of that run may fail as well.
TEST_P(Handshakes, GoFromStateToState)
{
    Handshake handshake;
    EXPECT_EQ(stateOf(handshake), (State{false, true, false, "", false}));
    for (const Step& s : GetParam().steps) {
        SCOPED_TRACE(s.what);
        // The action happens inside this check, once, and so has to come before the state is read.
        EXPECT_EQ(s.step(handshake), s.endsDuel);
        EXPECT_EQ(stateOf(handshake), s.after);
    }
}

// States read as switch on, switch enabled, banner, game peer, dueling. In the first run the
// invitation turns the switch off and shows the banner, accepting disables the switch for the
// length of the duel, and the end enables it again but leaves it off. A rejection turns it back on
// instead. The game peer's name outlives the duel in every run, and a second ending reports false.
const Run kRuns[] = {
    {"AnInvitationIsAcceptedAndTheDuelDecided",
     {{"switch on",
       [](Handshake& h) { return none([&] { h.setSwitch(true); }); },
       false,
       {true, true, false, "", false}},
      {"invited",
       [](Handshake& h) { return none([&] { h.invitationReceived("ALICE"); }); },
       false,
       {false, true, true, "ALICE", false}},
      {"accepted",
       [](Handshake& h) { return none([&] { h.accepted(); }); },
       false,
       {false, false, false, "ALICE", true}},
      {"decided",
       [](Handshake& h) { return none([&] { h.duelEnded(); }); },
       false,
       {false, true, false, "ALICE", false}}}},
    {"ARejectedInvitationOpensUpAtOnce",
     {{"invited",
       [](Handshake& h) {
           // Two calls in one step, since the state between them is already checked in the first
           // run.
           return none([&] {
               h.setSwitch(true);
               h.invitationReceived("ALICE");
           });
       },
       false,
       {false, true, true, "ALICE", false}},
      {"rejected",
       [](Handshake& h) { return none([&] { h.rejected(); }); },
       false,
       {true, true, false, "ALICE", false}}}},
    {"TheInvitersSideStartsOnTheAcceptance",
     {{"invite",
       [](Handshake& h) { return none([&] { h.invite("BOB"); }); },
       false,
       {false, true, false, "BOB", false}},
      {"accepted there",
       [](Handshake& h) { return none([&] { h.acceptanceReceived(); }); },
       false,
       {false, false, false, "BOB", true}}}},
    {"ARefusalMidDuelEndsIt",
     {{"dueling", kAccepted, false, {false, false, false, "ALICE", true}},
      {"refused", [](Handshake& h) { return h.refusalReceived(); }, true, {false, true, false, "ALICE", false}},
      {"refused again",
       [](Handshake& h) { return h.refusalReceived(); },
       false,
       {false, true, false, "ALICE", false}}}},
    {"LeavingEndsTheDuelOnce",
     {{"dueling", kInvitedAndAccepted, false, {false, false, false, "BOB", true}},
      {"leave", [](Handshake& h) { return h.leave(); }, true, {false, true, false, "BOB", false}},
      {"leave again", [](Handshake& h) { return h.leave(); }, false, {false, true, false, "BOB", false}}}},
    {"AGamePeerWhoIsGoneEndsTheDuel",
     {{"dueling", kInvitedAndAccepted, false, {false, false, false, "BOB", true}},
      {"still there", [](Handshake& h) { return h.peerSeen(true); }, false, {false, false, false, "BOB", true}},
      {"gone", [](Handshake& h) { return h.peerSeen(false); }, true, {false, true, false, "BOB", false}},
      {"still gone", [](Handshake& h) { return h.peerSeen(false); }, false, {false, true, false, "BOB", false}}}},
    {"AGamePeerWhoIsGoneWithoutADuelChangesNothing",
     {{"invite",
       [](Handshake& h) { return none([&] { h.invite("BOB"); }); },
       false,
       {false, true, false, "BOB", false}},
      {"gone", [](Handshake& h) { return h.peerSeen(false); }, false, {false, true, false, "BOB", false}}}},
};
INSTANTIATE_TEST_SUITE_P(HandshakeRules, Handshakes, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(Handshake, OnlyTheGamePeerIsTheGamePeerInAnyLetterCase)
{
    Handshake handshake;
    // The peer is an empty string at the start, so a plain comparison with "" would wrongly match.
    EXPECT_FALSE(handshake.isGamePeer("")) << "no game peer yet";
    handshake.invite("BOB");
    EXPECT_TRUE(handshake.isGamePeer("bob"));
    EXPECT_FALSE(handshake.isGamePeer("CAROL"));
    EXPECT_FALSE(handshake.isGamePeer(""));
}
