#pragma once

namespace kovbase {
namespace detail {

// Writes the line of a failed assertion to stderr and aborts.
[[noreturn]] void assertionFailed(const char* file, unsigned line, const char* function, const char* condition,
                                  const char* rule) noexcept;

} // namespace detail
} // namespace kovbase

#if !defined(NDEBUG) || defined(KOV_SANITIZED)
// 1 where KOV_ASSERT checks its condition, 0 where it only compiles it.
#define KOV_ASSERTIONS_ON 1
// KOV_ASSERT(condition, "rule") checks a rule the code relies on and that no
// input can break: an invariant of a data structure, a size computed in one
// place and used in another. Bad input is not for it: that gets an exception
// with a message.
//
// Checked in debug builds (NDEBUG not defined) and in sanitizer builds
// (KOV_SANITIZED defined, as the asan, tsan and fuzz presets do): where the
// condition is false, one line goes to stderr,
//     FILE:LINE: FUNCTION: assertion "CONDITION" failed: RULE
// and the program aborts.
//
// In other builds (the optimised ci and armv7 builds, the packages) the
// condition is not evaluated and no code is generated for it; it is still
// compiled, as the operand of sizeof, so that an assertion cannot fall out of
// step with the code around it. The condition must therefore be an expression
// that may stand in an unevaluated operand (no lambda), and it should have no
// side effect; a function of internal linkage that only assertions call is
// not needed there (clang warns of it). The rule is a string literal.
#define KOV_ASSERT(condition, rule)                                                                      \
    (static_cast<bool>(condition)                                                                        \
         ? static_cast<void>(0)                                                                          \
         : ::kovbase::detail::assertionFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__, #condition, "" rule))
#else
#define KOV_ASSERTIONS_ON 0
#define KOV_ASSERT(condition, rule) static_cast<void>(sizeof(static_cast<bool>(condition)) + sizeof("" rule))
#endif
