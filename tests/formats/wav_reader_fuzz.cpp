// libFuzzer: the WAV reader on any bytes, every sample it offers read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/formats/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm70::formats::WavData wav;
    std::string why;
    if (!qm70::formats::ParseWav(data, size, &wav, &why)) return 0;
    float sum = 0;
    for (std::uint64_t f = 0; f < wav.frames; ++f)
        for (unsigned ch = 0; ch < wav.channels; ++ch)
            sum += wav.Sample(f, ch);
    return sum == 12345.0f ? 0 : 0;
}
