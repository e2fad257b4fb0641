#pragma once
// How long the program waits, all in one place. A share can be slow or stop answering: every
// wait is bounded, and none is spent on the window's thread.
#include "store/Wait.h"

#include <chrono>

namespace xuma::timeBounds {

// A busy file (another copy holds its lock): what the user starts waits about two seconds
// (store::Wait::retry()), timer work and change notices a quarter second (store::Wait::tick()).
inline const store::Wait kUserWait = store::Wait::retry();
inline const store::Wait kTickWait = store::Wait::tick();

// A timer whose file stays busy this long is reported; shorter holds are skipped quietly.
inline constexpr std::chrono::milliseconds kBusyGrace{10000};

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
// for as long as a sign-out the user starts waits, and the whole of it gets the close's time.
inline constexpr std::chrono::milliseconds kLastResortLockWait{2000};
inline constexpr std::chrono::milliseconds kLastResortLimit = kCloseDeadline;

// A minimised window the program restores refuses the keyboard until it is on screen, and in any
// case no longer than this: the user must be able to type into it once it is back.
inline constexpr std::chrono::milliseconds kKeyboardRefusedAtMost{5000};

} // namespace xuma::timeBounds
