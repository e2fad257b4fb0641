#pragma once
// One of the store's test hooks (store/TestHooks.h) set for as long as the guard lives, and what
// was there before put back however the test ends: a failed ASSERT leaves the test body early,
// and a hook left set would reach every later test of the binary.
//
//   const ScopedHook slowOpens(store::testHooks::beforeOpen, [](const std::string&) { ... });
#include <type_traits>
#include <utility>

namespace xuma::testing {

template <typename Hook>
class [[nodiscard]] ScopedHook {
public:
    ScopedHook(Hook& hook, std::type_identity_t<Hook> value) : hook_(hook), before_(std::exchange(hook, value)) {}
    ~ScopedHook() { hook_ = before_; }

    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    Hook& hook_;
    Hook before_;
};

}  // namespace xuma::testing
