#pragma once

namespace kovbase {
namespace helpers {

// Days of the week and groups of days, as schedules name them.
enum class Week : int {
    Sunday = 0,
    Monday = 1,
    Tuesday = 2,
    Wednesday = 3,
    Thursday = 4,
    Friday = 5,
    Saturday = 6,
    Weekdays = 7,
    Weekend = 8,
    Week = 9,
    Unknown = 10,
};

} // namespace helpers
} // namespace kovbase
