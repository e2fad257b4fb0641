#pragma once
// How long the program waits, and how often its timers tick, all in one place. A share can be
// slow or stop answering: every wait is bounded, and none is spent on the window's thread. How
// long a busy file is waited for is the file protocol's, in store/Limits.h; the sizes the program
// takes on are in Limits.h.
#include "store/Wait.h"

#include <chrono>
#include <cstddef>

namespace xuma::timeBounds {

// A busy file (another copy holds its lock): what the user starts waits about two seconds
// (store::kUserPatience), timer work and change notices a quarter second (store::kTickPatience).
inline const store::Wait kUserWait = store::Wait::retry();
inline const store::Wait kTickWait = store::Wait::tick();

// A sign-in or a sign-out whose directory stays busy for a user's two seconds is in a storm: a
// crowd signing in at nine, or signing out for a server's maintenance. It tries again, the window
// showing that it waits, for this long in all before the busy directory is reported.
inline constexpr std::chrono::milliseconds kStormPatience{60000};

// A timer whose file stays busy this long is reported; shorter holds are skipped quietly. As
// long as a storm may keep the user list busy: the timer work of a copy that starts among a
// crowd signing in meets it busy for tens of seconds, and the user's own sign-in waits as long.
inline constexpr std::chrono::milliseconds kBusyGrace = kStormPatience;

// Timer work that has been with the share this long has not been answered: the share is shown
// as not answering from when the work was sent. Well above a slow share's refresh of a long list,
// or timer work queued behind what the user started and its two seconds for a busy file.
inline constexpr std::chrono::milliseconds kUnansweredAfter{5000};

// A close whose sign-out the share has not answered by then ends the program anyway, the name
// left listed as a ghost its owner takes back.
inline constexpr std::chrono::milliseconds kCloseDeadline{3000};

// What the share thread still gets once the program ends: the close has signed out or given up
// by its own deadline, so this only covers work asked for in the last moment.
inline constexpr std::chrono::milliseconds kLastWork{500};

// The last-resort sign-out of a program whose display went away: the directory's lock is waited
// for as long as a sign-out the user starts waits (kUserWait), and the whole of it gets the
// close's time.
inline constexpr std::chrono::milliseconds kLastResortLimit = kCloseDeadline;

// A minimised window the program restores refuses the keyboard until it is on screen, and in any
// case no longer than this: the user must be able to type into it once it is back.
inline constexpr std::chrono::milliseconds kKeyboardRefusedAtMost{5000};

// The main window's timers: the own inbox is checked every second from sign-in (Timer), the
// online list refreshed every six seconds from start (Timer1), and the window brought to the
// front every twenty seconds from start (Timer2) until HIDE sets another period.
inline constexpr std::chrono::milliseconds kPollPeriod{1000};
inline constexpr std::chrono::milliseconds kRefreshPeriod{6000};
inline constexpr std::chrono::milliseconds kReshowPeriod{20000};
// A refresh that finds the directory's size and time unchanged does not read it, except at every
// tenth refresh, should the share's times be too coarse to tell two writes apart.
inline constexpr int kMostUnreadRefreshes = 9;
// Every listed name's liveness is tried again within this time, however many names are listed and
// however many conversations are open: a copy that crashed shows as a ghost by then to everyone.
inline constexpr std::chrono::milliseconds kEveryNameTriedWithin{300000};
inline constexpr std::size_t kRefreshesPerRound = kEveryNameTriedWithin / kRefreshPeriod;

// The duel's timers, in the battle and the scope window.
inline constexpr std::chrono::milliseconds kDuelTick{1000};

// Notifications: the first goes at once; what comes within this time of the last ones waits for
// the next tick, a sender's newer line taking the place of his notice still waiting.
inline constexpr std::chrono::milliseconds kNoticeSpacing{500};

// The history's file, locked by another program (a second copy writing, a backup tool), is waited
// for this long at each try; what met it waits in memory and is tried again at this period, and
// the history is given up for the run only once the file has stayed locked this long.
inline constexpr std::chrono::milliseconds kHistoryBusyWait{2000};
inline constexpr std::chrono::milliseconds kHistoryRetry{500};
inline constexpr std::chrono::milliseconds kHistoryBusyGiveUp{60000};

// How long typing in the history search may pause before the words are looked for.
inline constexpr std::chrono::milliseconds kSearchTypingPause{150};

}  // namespace xuma::timeBounds
