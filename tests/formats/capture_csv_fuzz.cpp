// libFuzzer: the capture CSV reader on any text; the first byte picks the channel.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/formats/capture_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    qm70::formats::CsvSeries series;
    std::string why;
    qm70::formats::ReadCaptureCsv(text, data[0] % 17, &series, &why);
    return 0;
}
