#pragma once

#include <exception>
#include <iosfwd>
#include <memory>
#include <string>

namespace kovtesting {

// An exception a harness caught (Harness::failureOf), with its class name and
// message copied out, and the exception itself. It keeps the library whose
// code may have thrown it loaded while it lives, so a test may look at it
// after the harness is gone.
class Failure {
public:
    // The exception's class as written in code, e.g. "kovbase::LogicException".
    const std::string& type() const noexcept { return type_; }
    // Its message: what() of a std::exception, empty for anything else.
    const std::string& what() const noexcept { return what_; }

    // Whether the exception is an `E` (or of a class derived from it).
    template <class E>
    bool is() const
    {
        try {
            std::rethrow_exception(exception_);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }

    // Throws the exception itself. It then lives beyond the Failure, so its
    // library stays loaded to the end of the program (see LogicSource).
    [[noreturn]] void rethrow() const;

    // The exception being handled now, with `library` (a reference to the
    // library whose code may have thrown it, or null) kept with it. Call it in
    // a catch block.
    static Failure current(std::shared_ptr<const void> library);

private:
    Failure() = default;

    // Declared before the exception: released after it.
    std::shared_ptr<const void> library_;
    std::exception_ptr exception_;
    std::string type_;
    std::string what_;
};

// "TYPE: MESSAGE", as test frameworks print a value.
std::ostream& operator<<(std::ostream& out, const Failure& failure);

} // namespace kovtesting
