#pragma once
// The sign-out for an end that passes by the main window. When the display connection breaks
// (the X server stops, the desktop session is killed), Qt's platform plug-in prints "The X11
// connection broke" and calls exit() from inside the event loop: no window is closed, no
// object is left to ask, only the process's exit handlers still run. So the program keeps, from
// its sign-in to its own end, what a sign-out needs, and an exit handler signs out with it.
//
// This is the program's one process-wide state, and only main() arms it: the windows never
// touch it, so several instances in one test process stay independent.
#include "store/UserDirectory.h"

#include <chrono>
#include <string>

namespace xuma::lastResort {

// From now on, an exit() that is not the program's own end signs this user out; what the inbox
// still holds then goes to `keepLeftovers` first, as at any sign-out (store::signOut).
void armSignOut(std::string folder, int slot, std::string name, store::KeepLeftovers keepLeftovers = {});

// The program ends by itself (signed out, or reset): nothing is left to do at exit.
void disarm();

// Signs out what is armed, once, and disarms. A share that does not answer must not keep the
// program alive: the sign-out runs on a thread of its own, and this gives up on it after
// `limit`. Returns false when it gave up; the sign-out thread is then left to the process end.
bool signOutNow(std::chrono::milliseconds limit);

}  // namespace xuma::lastResort
