#pragma once

#include <cstdint>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "kovbase/Raise.hpp"
#include "kovhelpers/FlutterException.hpp"
#include "kovhelpers/SimpleClock.hpp"

// Flutter generators steady a number that may change from sample to sample:
// fed one input sample per call, they return the value to pass on, which
// follows the input only under a timing rule measured by their SimpleClock.
//
// getValue never allocates and reads the monotonic clock at most twice (once to
// test the period, once more when it restarts it; a zero period needs no reading
// for the test). Not thread safe: a generator is used by one thread at a time.
//
// Everything here is defined in the header and has no function-local or
// template static data, so that a logic's shared object built from it holds no
// unique symbols and can be unloaded.

namespace kovhelpers {

// The kind of generator. 32 bits with a fixed underlying type, so that every
// 32-bit value is a defined FlutterMode; convert other integers through
// std::uint32_t (e.g. static_cast<FlutterMode>(static_cast<std::uint32_t>(-1))).
enum FlutterMode : std::uint32_t {
    FM_NORMAL = 0,     // NormalFlutter: passes an input on once it has stayed unchanged
    FM_MIN_PERIOD = 1, // MinPeriodFlutter: passes a change on at most once per period
};

namespace details {

// Base of the generators. `clock` measures the period (its length may be changed
// and its remaining time read from outside), `value` is the value currently
// passed on, `mode` the kind the generator was made for. The period starts at
// construction.
template <class T>
class FlutterBase {
public:
    // Starts the period (milliseconds) now, with `initial` as the value passed on.
    FlutterBase(long long period, T initial, FlutterMode mode_) : clock(period), value(initial), mode(mode_) {}
    virtual ~FlutterBase() = default;

    FlutterBase(const FlutterBase&) = delete;
    FlutterBase& operator=(const FlutterBase&) = delete;

    // Feeds one sample and returns the value to pass on.
    virtual T getValue(T input) = 0;

    SimpleClock clock; // the period; its length may be changed from outside
    T value;           // the value passed on now
    FlutterMode mode;  // the kind the generator was made for
};

// Passes a new input on only after it has been the same at every call for longer
// than the period: every change of the input restarts the period, so an input
// that keeps changing faster than that never gets through. A zero or negative
// period passes every input on at once.
template <class T>
class NormalFlutter : public FlutterBase<T> {
public:
    // As FlutterBase; the last input starts as `initial`.
    NormalFlutter(long long period, T initial, FlutterMode mode_)
        : FlutterBase<T>(period, initial, mode_), lastInput(initial)
    {
    }
    ~NormalFlutter() override = default;

    T getValue(T input) override
    {
        if (input != lastInput) {
            this->clock.reset();
        }
        lastInput = input;
        if (!this->clock.timeElapsed()) {
            return this->value;
        }
        this->value = input;
        return input;
    }

    // The input of the previous call (the initial value before the first one).
    T lastInput;
};

// Passes a change of the input on at the first call after the running period is
// over, then holds the new value for a whole period whatever the input does. An
// input equal to the held value starts no period, so after a quiet time the next
// change comes through at once. Inputs seen while the period runs are not
// remembered. A zero or negative period passes every input on at once.
template <class T>
class MinPeriodFlutter : public FlutterBase<T> {
public:
    // As FlutterBase.
    MinPeriodFlutter(long long period, T initial, FlutterMode mode_) : FlutterBase<T>(period, initial, mode_) {}
    ~MinPeriodFlutter() override = default;

    T getValue(T input) override
    {
        if (!this->clock.timeElapsed()) {
            return this->value;
        }
        if (input != this->value) {
            this->clock.reset();
        }
        this->value = input;
        return input;
    }
};

} // namespace details

// Makes generators of the kind a FlutterMode names.
template <class T>
class Flutter {
public:
    // A generator of either kind, as makeFlutter hands it out.
    typedef boost::shared_ptr<details::FlutterBase<T>> FlutterImplPtr;

    // A new generator of kind `mode` with the given period (milliseconds) and
    // initial value, in one allocation; never empty. Throws FlutterException for a
    // mode other than FM_NORMAL and FM_MIN_PERIOD.
    FlutterImplPtr makeFlutter(long long period, T initial, FlutterMode mode) const
    {
        switch (mode) {
        case FM_NORMAL:
            return boost::make_shared<details::NormalFlutter<T>>(period, initial, mode);
        case FM_MIN_PERIOD:
            return boost::make_shared<details::MinPeriodFlutter<T>>(period, initial, mode);
        }
        KOV_RAISE(FlutterException, "Unknown flutter mode: " << static_cast<std::uint32_t>(mode));
    }
};

} // namespace kovhelpers
