#pragma once

namespace kovbase {
namespace types {

// How an alert is sent.
enum NotificationMethod : int {
    NM_EMAIL = 0,
    NM_SMS = 1,
    NM_UNKNOWN = 2,
};

} // namespace types
} // namespace kovbase
