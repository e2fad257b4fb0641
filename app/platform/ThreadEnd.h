#pragma once
// How a thread of the Windows build ends. Its runtime (mingw: gcc's emulated thread-local storage
// over winpthreads) keeps a thread's `thread_local` variables in memory freed at the thread's end
// under one key, and runs their destructors under another; the keys are served in the order they
// were made. Left alone, the memory's key comes first (made at the first use of any such variable,
// in QApplication), so each destructor runs on freed memory: Qt's regular expressions, used on a
// file copy's thread, crashed there at its end. Under wine the loader swallowed that crash with
// the runtime's key lock still held, and the process hung in its last step, deleting that key.
namespace xuma {

// Makes the destructors' key first. Called at the very start of main, before anything uses a
// thread_local variable; nothing to do on other systems.
void destroyThreadLocalsBeforeTheirMemory();

}  // namespace xuma
