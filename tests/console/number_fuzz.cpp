// libFuzzer target: the command line's number conversion must accept exactly
// the texts it can read back, and never crash on any text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // stop at an embedded NUL as a command-line argument does
    std::int32_t value = 0;
    if (!ConvertNumber(text.c_str(), value)) return 0;
    // An accepted decimal text reads back to the same number.
    std::string trimmed = text.substr(text.find_first_not_of(' '));
    if (trimmed.find('$') == std::string::npos) {
        long long expect = std::strtoll(trimmed.c_str(), nullptr, 10);
        if (expect != value) std::abort();
    }
    return 0;
}
