// Which names a refresh tries: those that matter now, then the changed lines, then the rest in
// turn; and what every name shows as between its tries.
#include "store/ProbeRotation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace xuma::store::test {
namespace {

// A directory of `count` names, A0 .. A<count-1>.
Lines names(std::size_t count)
{
    Lines lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back("A" + std::to_string(i));
    return lines;
}

// Tries what it chooses against the given ghosts, as a refresh does.
std::vector<int> refresh(ProbeRotation& rotation, const std::vector<int>& first, const std::vector<bool>& ghost,
                         std::size_t budget)
{
    const std::vector<int> chosen = rotation.choose(first, budget);
    std::vector<bool> alive;
    for (const int slot : chosen)
        alive.push_back(!ghost[static_cast<std::size_t>(slot)]);
    rotation.tried(chosen, alive);
    return chosen;
}

TEST(ProbeRotationTest, ChoosesWhatMattersNowThenWhatChangedThenTheRestInTurn)
{
    struct Case {
        const char* what;
        Lines before;      // read and all tried once, with a budget to spare
        Lines now;
        std::vector<int> first;
        std::size_t budget;
        std::vector<std::vector<int>> rounds;  // what each refresh chooses, one after the other
    };
    const Case cases[] = {
        {"the rest in turn, wrapping round", names(5), names(5), {}, 2, {{0, 1}, {2, 3}, {4, 0}}},
        {"first ones come first and are not tried twice", names(5), names(5), {3}, 2, {{3, 0}, {3, 1}, {3, 2}}},
        {"a changed line before the turn", names(4), {"A0", "B1", "A2", "A3"}, {}, 2, {{1, 0}, {1, 2}, {3, 0}}},
        {"blank lines never", {"A0", "", "A2"}, {"A0", "", "A2"}, {1}, 5, {{0, 2}}},
        {"first slots past the end or missing are skipped", names(2), names(2), {-1, 7}, 5, {{0, 1}}},
        {"the turn keeps a quarter of the budget", names(8), names(8), {0, 1, 2, 3, 4}, 4, {{0, 1, 2, 3}, {0, 1, 2, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeRotation rotation;
        rotation.read(c.before);
        refresh(rotation, {}, std::vector<bool>(c.before.size(), false), c.before.size());
        rotation.read(c.now);
        const std::vector<bool> noGhosts(c.now.size(), false);
        for (const auto& expected : c.rounds)
            EXPECT_EQ(refresh(rotation, c.first, noGhosts, c.budget), expected);
    }
}

TEST(ProbeRotationTest, EachNameShowsAsLastFound)
{
    ProbeRotation rotation;
    rotation.read({"ALICE", "BOB", "", "CAROL"});
    EXPECT_EQ(rotation.alive(), (std::vector<bool>{true, true, false, true})) << "not tried yet";
    rotation.tried({0, 1, 3}, {true, false, true});
    EXPECT_EQ(rotation.alive(), (std::vector<bool>{true, false, false, true}));
    rotation.read({"ALICE", "DAVE", "", "CAROL", "EVE"});
    EXPECT_EQ(rotation.alive(), (std::vector<bool>{true, true, false, true, true})) << "a changed line, a new one";
    EXPECT_EQ(rotation.slotsOf({"carol", "MALLORY", "", "alice"}), (std::vector<int>{3, 0}));
}

// The bound the online list keeps: a copy that dies among a thousand names shows as a ghost
// within ceil(1000 / 32) refreshes; in an open conversation, at the next one.
TEST(ProbeRotationTest, AGhostIsFoundWithinItsBound)
{
    const std::size_t count = 1000;
    const auto bound = static_cast<int>(std::ceil(count / double(kProbesPerRefresh)));
    for (const std::size_t dead : {std::size_t(0), std::size_t(499), count - 1}) {
        for (int phase = 0; phase < 40; phase += 13) {
            SCOPED_TRACE(testing::Message() << "dead " << dead << ", phase " << phase);
            ProbeRotation rotation;
            rotation.read(names(count));
            std::vector<bool> ghost(count, false);
            refresh(rotation, {}, ghost, count);
            for (int i = 0; i < phase; ++i)
                refresh(rotation, {}, ghost, kProbesPerRefresh);
            ghost[dead] = true;
            int refreshes = 0;
            while (rotation.alive()[dead] && refreshes <= bound) {
                refresh(rotation, {}, ghost, kProbesPerRefresh);
                ++refreshes;
            }
            EXPECT_LE(refreshes, bound);

            ghost[dead] = false;
            rotation.tried({static_cast<int>(dead)}, {true});
            ghost[dead] = true;
            refresh(rotation, {static_cast<int>(dead)}, ghost, kProbesPerRefresh);
            EXPECT_FALSE(rotation.alive()[dead]) << "in an open conversation";
        }
    }
}

} // namespace
} // namespace xuma::store::test
