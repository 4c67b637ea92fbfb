// Reads a WAV file held in memory (a mapped file): 32-bit float samples, or
// 16-bit PCM, in the plain or the extensible format. The samples are read in
// place, never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qm70::formats {

struct WavData {
    enum Format { kFloat32, kPcm16 };
    Format format = kFloat32;
    unsigned channels = 0;
    std::uint32_t rate = 0;
    std::uint64_t frames = 0;
    const unsigned char* samples = nullptr; // frame after frame, little-endian

    // Channel `channel` of frame `frame`: volts for float, the signed code for PCM.
    float Sample(std::uint64_t frame, unsigned channel) const {
        const unsigned char* p = samples + (frame * channels + channel) * Width();
        if (format == kFloat32) {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        return float(std::int16_t(std::uint16_t(p[0] | p[1] << 8)));
    }
    unsigned Width() const { return format == kFloat32 ? 4 : 2; }
};

// False with a reason when `bytes` is no WAV file this reads. A data chunk
// longer than the file holds (a writer that was cut off) counts up to the
// last whole frame there.
bool ParseWav(const unsigned char* bytes, std::size_t size, WavData* out, std::string* why);

} // namespace qm70::formats
