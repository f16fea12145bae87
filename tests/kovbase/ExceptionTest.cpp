/*
 * Raised exceptions are checked for who can catch them and for the text they carry. A list of the
 * derived classes is crossed with itself, so that each class is thrown at a handler for every
 * class in the list, and then at handlers for the common bases. The remaining tests pin down the
 * message: the class adds nothing, while KOV_RAISE puts line, file and function before the site's
 * text.
 */
#include <regex>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"
#include "kovhelpers/FlutterException.hpp"

namespace {

// An empty carrier: passing an object of it lets a function template deduce the whole pack of
// classes.
template <class... E>
struct TypeList {};

using DerivedExceptions =
    TypeList<kovbase::LogicException, kovhelpers::FlutterException, kovbase::ArgumentException,
             kovbase::BadVariableTypeException, kovbase::IsNotReadableException,
             kovbase::VariableNotFoundException, kovbase::kovlogic::AlertNotFoundException,
             kovbase::TypeMarshallingException, kovbase::TypeNotFoundException, kovbase::BadTypeException,
             kovbase::ValueLexicalCastException, kovbase::TypeNotSupportedException,
             kovbase::UnknownSourceException, kovbase::UnknownStateException, kovbase::UnknownFlagException>;

// The catch-all keeps an exception that Handler misses from leaving the function, so a miss is an
// ordinary false.
template <class Thrown, class Handler>
bool caughtBy()
{
    try {
        KOV_RAISE(Thrown, "site text");
    } catch (const Handler&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The call stands in parentheses of its own because the comma between the template arguments would
// otherwise split the macro's arguments.
template <class Thrown, class Handler>
void expectCaughtOnlyByItselfAmongDerived()
{
    EXPECT_EQ((caughtBy<Thrown, Handler>()), (std::is_same_v<Thrown, Handler>))
        << typeid(Thrown).name() << " caught by " << typeid(Handler).name();
}

template <class Thrown>
void expectCaughtByBases()
{
    static_assert(std::is_base_of_v<kovbase::Exception, Thrown>);
    EXPECT_TRUE((caughtBy<Thrown, kovbase::Exception>())) << typeid(Thrown).name();
    EXPECT_TRUE((caughtBy<Thrown, std::runtime_error>())) << typeid(Thrown).name();
    EXPECT_TRUE((caughtBy<Thrown, std::exception>())) << typeid(Thrown).name();
}

template <class Thrown, class... Handlers>
void expectRow(TypeList<Handlers...>)
{
    (expectCaughtOnlyByItselfAmongDerived<Thrown, Handlers>(), ...);
    expectCaughtByBases<Thrown>();
}

// The list is deduced as the thrown classes and handed on whole as the handlers: 15 classes give
// 225 pairs. A class derived from another one in the list would fail here, and a class left out of
// the list is not tested.
template <class... Thrown>
void expectMatrix(TypeList<Thrown...> all)
{
    (expectRow<Thrown>(all), ...);
}

TEST(Exception, EachClassIsCaughtByItselfAndItsBasesButNotBySiblings)
{
    static_assert(std::is_base_of_v<std::runtime_error, kovbase::Exception>);
    expectMatrix(DerivedExceptions{});
}

TEST(Exception, ClassesAddNothingToTheMessageTheyAreGiven)
{
    const kovbase::ArgumentException exception("exactly this");
    EXPECT_STREQ(exception.what(), "exactly this");
}

// A function of its own, so that the frame names a known function.
std::string raiseAndCatch()
{
    try {
        KOV_RAISE(kovbase::LogicException, "Not known mode: " << 42u << " of " << std::string("Zorvik"));
    } catch (const kovbase::LogicException& exception) {
        return exception.what();
    }
    // Reached only if nothing was thrown; the empty text then fails the match against the frame.
    return {};
}

TEST(Exception, MessageIsFramedWithLineFileAndFunction)
{
    const std::string message = raiseAndCatch();
    // "[" line "]: " repo-relative path " " function " " site text; nothing after it.
    const std::regex frame(R"(^\[[1-9][0-9]*\]: tests/kovbase/ExceptionTest\.cpp (.+) Not known mode: 42 of Zorvik$)");
    // The match refers to the characters of message, so message has to be a named string that
    // outlives it.
    std::smatch match;
    ASSERT_TRUE(std::regex_match(message, match, frame)) << message;
    // The function piece is the compiler's pretty function text: assert its form only.
    EXPECT_NE(match[1].str().find("raiseAndCatch()"), std::string::npos) << match[1].str();
}

TEST(Exception, FrameNamesTheSourceWithoutTheBuildMachinesPath)
{
    const std::string message = raiseAndCatch();
    // The path starts right after "]: ", so a slash there would mean an absolute path.
    EXPECT_EQ(message.find("]: /"), std::string::npos) << message;
}

TEST(Exception, FrameMessagePiecesAndSeparators)
{
    EXPECT_EQ(kovbase::detail::frameMessage(7, "a/b.cpp", "void f()", "text"), "[7]: a/b.cpp void f() text");
    // The space before the site's text stays even when that text is empty.
    EXPECT_EQ(kovbase::detail::frameMessage(1234, "x.cpp", "int g(int)", ""), "[1234]: x.cpp int g(int) ");
}

} // namespace
