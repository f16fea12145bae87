#pragma once

namespace kovbase {
namespace detail {

// The record of one throw site: the frame its message carries (file, line and
// function text). KOV_RAISE leaves one for its statement, so that every site
// linked into a binary can be listed without running it (tests/throwsites
// compares that list with a golden file).
//
// Each record is a constant-initialised, function-local static object named
// kovThrowSite_, kept although nothing reads it (gnu::used), and found by that
// name in the binary's symbol table: its mangled name holds
// "E13kovThrowSite_", with a discriminator after it where a function has
// several. No linker section collects them: GCC ignores the section attribute
// of a static in a template, and refuses kept statics of inline and of other
// functions in one section.
//
// A record costs no code: it is data the program never touches, read-only
// after relocation, and the strings it points to are those of the message.
// It takes the visibility of its function, which the compilers do not let an
// attribute change: the records of an exported function (getValue<T>) are
// kept local by name in cmake/KovLogicExports.map.
struct ThrowSite {
    const char* file;
    unsigned line;
    const char* function;
};

} // namespace detail
} // namespace kovbase

// Records the throw site of the statement it stands in; KOV_RAISE does it for
// its own. A site that frames its message otherwise (with the caller's
// __LINE__ and __PRETTY_FUNCTION__) puts it on the line of its statement.
#define KOV_THROW_SITE()                                                                          \
    [[gnu::used]] static const ::kovbase::detail::ThrowSite kovThrowSite_ { __FILE__, __LINE__, \
                                                                            __PRETTY_FUNCTION__ }
