// Any text given to Alert(json) either reads into an alert or fails with a
// library exception; an alert that was read writes a text that reads back to
// the same alert.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kovbase/Exception.hpp"
#include "kovbase/types/Alert.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    kovbase::types::Alert alert;
    try {
        alert = kovbase::types::Alert(text);
    } catch (const kovbase::Exception&) {
        return 0;
    }
    const std::string written = alert.toString();
    if (!(kovbase::types::Alert(written) == alert)) {
        std::abort();
    }
    return 0;
}
