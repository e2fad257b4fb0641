// Which names a refresh tries: those that matter now, a few ghosts, then the changed lines, then
// the rest in turn; and what every name shows as between its tries.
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
                         std::size_t refreshesPerRound)
{
    const std::vector<int> chosen = rotation.choose(first, refreshesPerRound);
    std::vector<bool> alive;
    for (const int slot : chosen)
        alive.push_back(!ghost[static_cast<std::size_t>(slot)]);
    rotation.tried(chosen, alive);
    return chosen;
}

std::vector<int> range(int from, int to)
{
    std::vector<int> slots;
    for (int slot = from; slot < to; ++slot)
        slots.push_back(slot);
    return slots;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ProbeRotationTest, ChoosesWhatMattersNowThenGhostsThenWhatChangedThenTheRestInTurn)
{
    static_assert(kLeastTurn == 8, "the cases below count on a turn of eight");
    struct Case {
        const char* what;
        Lines before;             // read and all tried once
        std::vector<int> ghosts;  // as found then, and still
        Lines now;
        std::vector<int> first;
        std::size_t refreshesPerRound;
        std::vector<std::vector<int>> rounds;  // what each refresh chooses, one after the other
    };
    const Case cases[] = {
        {"the rest in turn, wrapping round",
         names(12),
         {},
         names(12),
         {},
         100,
         {range(0, 8), range(8, 12) + range(0, 4), range(4, 12)}},
        {"first ones come first and are not tried twice",
         names(12),
         {},
         names(12),
         {3},
         100,
         {{3, 0, 1, 2, 4, 5, 6, 7, 8}, {3, 9, 10, 11, 0, 1, 2, 4, 5}}},
        {"a changed line before the turn",
         names(10),
         {},
         {"A0", "A1", "A2", "A3", "A4", "B5", "A6", "A7", "A8", "A9"},
         {},
         100,
         {{5, 0, 1, 2, 3, 4, 6, 7}, {8, 9, 0, 1, 2, 3, 4, 5}}},
        {"blank lines never", {"A0", "", "A2"}, {}, {"A0", "", "A2"}, {1}, 100, {{0, 2}}},
        {"first slots past the end or missing are skipped", names(2), {}, names(2), {-1, 7}, 100, {{0, 1}}},
        {"every first one, however many, and still a whole turn",
         names(20),
         {},
         names(20),
         range(0, 10),
         100,
         {range(0, 18), range(0, 10) + range(18, 20) + range(10, 16)}},
        {"the turn grows to go round in time", names(100), {}, names(100), {}, 10, {range(0, 10), range(10, 20)}},
        {"ghosts at every refresh",
         names(40),
         {5, 30},
         names(40),
         {30},
         100,
         {{30, 5, 0, 1, 2, 3, 4, 6, 7, 8}, {30, 5, 9, 10, 11, 12, 13, 14, 15, 16}}},
        {"ghosts up to a cap, in turn",
         names(12),
         range(0, 10),
         names(12),
         {},
         100,
         {range(0, 12), range(8, 10) + range(0, 8) + range(10, 12)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeRotation rotation;
        rotation.read(c.before);
        std::vector<bool> ghost(c.before.size(), false);
        for (const int slot : c.ghosts)
            ghost[static_cast<std::size_t>(slot)] = true;
        refresh(rotation, {}, ghost, 1);
        rotation.read(c.now);
        ghost.resize(c.now.size(), false);
        for (const auto& expected : c.rounds)
            EXPECT_EQ(refresh(rotation, c.first, ghost, c.refreshesPerRound), expected);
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
// within the refreshes of a round, however many conversations are open; in an open conversation,
// at the next refresh. A ghost whose copy comes back under its name shows as running at the next.
TEST(ProbeRotationTest, AGhostIsFoundWithinItsBoundAndItsReturnAtOnce)
{
    const std::size_t count = 1000;
    const std::size_t round = 50;
    for (const std::size_t conversations : {std::size_t(0), std::size_t(40), std::size_t(200)}) {
        const std::vector<int> open = range(500, 500 + static_cast<int>(conversations));
        for (const std::size_t dead : {std::size_t(0), std::size_t(499), count - 1}) {
            for (int phase = 0; phase < 40; phase += 13) {
                SCOPED_TRACE(testing::Message() << conversations << " open, dead " << dead << ", phase " << phase);
                ProbeRotation rotation;
                rotation.read(names(count));
                std::vector<bool> ghost(count, false);
                refresh(rotation, {}, ghost, 1);
                for (int i = 0; i < phase; ++i)
                    refresh(rotation, open, ghost, round);
                ghost[dead] = true;
                std::size_t refreshes = 0;
                while (rotation.alive()[dead] && refreshes <= round) {
                    refresh(rotation, open, ghost, round);
                    ++refreshes;
                }
                EXPECT_LE(refreshes, round);

                ghost[dead] = false;
                refresh(rotation, open, ghost, round);
                EXPECT_TRUE(rotation.alive()[dead]) << "taken back";

                ghost[dead] = true;
                refresh(rotation, open + std::vector<int>{static_cast<int>(dead)}, ghost, round);
                EXPECT_FALSE(rotation.alive()[dead]) << "in an open conversation";
            }
        }
    }
}

}  // namespace
}  // namespace xuma::store::test
