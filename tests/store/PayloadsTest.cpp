// The order in which a received record is handed on, and who may reach the duel.
#include "store/Payloads.h"
#include "store/Names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xuma::store::test {
namespace {

// Writes down every call, in order.
struct Recorder : RecordReceiver {
    std::string gamePeer;
    bool invitationsOn = false;
    std::string invitationReplacement;  // what the invitation hook puts in place of the payload
    std::vector<std::string> calls;

    bool isGamePeer(const std::string& sender) const override
    {
        return !sender.empty() && sameName(sender, gamePeer);
    }
    bool acceptsInvitations() const override { return invitationsOn; }
    void onRefusalReceived() override { calls.push_back("refusal"); }
    void onInvitationReceived(const std::string& sender, std::string& payload) override
    {
        calls.push_back("invitation from " + sender);
        if (!invitationReplacement.empty())
            payload = invitationReplacement;
    }
    void onAcceptanceReceived() override { calls.push_back("acceptance"); }
    void onOpponentPositionReceived(char window) override { calls.push_back(std::string("position ") + window); }
    void onShotResultReceived(bool hit) override { calls.push_back(hit ? "hit" : "miss"); }
    void onChatLine(const std::string& sender, const std::string& payload) override
    {
        calls.push_back("chat " + sender + ": " + payload);
    }
};

TEST(DispatchRecord, EveryTestRunsInItsOrderAndOnlyTheGamePeerReachesTheDuel)
{
    const std::string invitation(kInvitation);
    struct Case {
        const char* what;
        MailRecord record;
        bool invitationsOn;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"chat line", {"BOB", "hello"}, false, {"chat BOB: hello"}},
        {"empty payload is a chat line", {"BOB", ""}, false, {"chat BOB: "}},
        {"refusal from the game peer", {"bob", std::string(kRefusal)}, false,
         {"refusal", "chat bob: I can not play with you"}},
        {"refusal from someone else", {"EVE", std::string(kRefusal)}, false, {"chat EVE: I can not play with you"}},
        {"invitation while the switch is off", {"EVE", invitation}, false, {"chat EVE: " + invitation}},
        {"invitation while the switch is on", {"EVE", invitation}, true,
         {"invitation from EVE", "chat EVE: <game invitation>"}},
        {"acceptance", {"BOB", "=y accept"}, false, {"acceptance"}},
        {"position, any second character", {"BOB", "=x"}, false, {"position x"}},
        {"hit", {"BOB", "=dor!"}, false, {"hit"}},
        {"miss", {"BOB", "=miss!"}, false, {"miss"}},
        {"other game payloads vanish", {"BOB", "=hello"}, false, {}},
        {"a lone = vanishes", {"BOB", "="}, false, {}},
        {"game record from someone else", {"EVE", "=dor!"}, false, {}},
        {"game record from an empty sender", {"", "=5"}, false, {}},
        {"literals compare exactly", {"BOB", "=Dor!"}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder receiver;
        receiver.gamePeer = "BOB";
        receiver.invitationsOn = c.invitationsOn;
        receiver.invitationReplacement = "<game invitation>";
        dispatchRecord(c.record, receiver);
        EXPECT_EQ(receiver.calls, c.calls);
    }
}

TEST(DispatchRecord, WithoutAGamePeerNoRecordReachesTheDuel)
{
    Recorder receiver;  // no duel yet: the game peer is empty
    for (const char* payload : {"=y accept", "=5", "=dor!", "=miss!", "I can not play with you"})
        dispatchRecord({"BOB", payload}, receiver);
    dispatchRecord({"", "=5"}, receiver);
    EXPECT_EQ(receiver.calls, (std::vector<std::string>{"chat BOB: I can not play with you"}));
}

// No copy sends more than its message field takes; a longer payload is cut there, and the
// mark says so.
TEST(CutOverlongPayload, CutsOnlyWhatNoCopySends)
{
    struct Case {
        std::size_t size;
        std::size_t cutTo;  // 0: left whole
    };
    const Case cases[] = {{0, 0}, {kLongestPayload, 0}, {kLongestPayload + 1, kLongestPayload}, {1 << 20, kLongestPayload}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string payload(c.size, 'p');
        if (c.size > 0)
            payload.back() = 'z';
        cutOverlongPayload(payload);
        if (c.cutTo == 0) {
            EXPECT_EQ(payload.size(), c.size);
            continue;
        }
        EXPECT_EQ(payload, std::string(c.cutTo, 'p') + "[\x85]");
    }
}

} // namespace
} // namespace xuma::store::test
