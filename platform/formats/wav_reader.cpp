/*
 * Walks the chunks of a WAV image, remembers the format chunk and, on reaching the data chunk,
 * returns a description whose sample pointer leads into the caller's bytes, which must therefore
 * outlive it. Header numbers are put together byte by byte, so neither alignment nor the host's
 * byte order matters. On failure `out` stays as it was.
 */
#include "platform/formats/wav_reader.h"

#include "platform/formats/wav_writer.h"

namespace qm70::formats {
namespace {

unsigned Get16(const unsigned char* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

std::uint32_t Get32(const unsigned char* p) {
    return std::uint32_t(Get16(p)) | std::uint32_t(Get16(p + 2)) << 16;
}

bool Fail(std::string* why, const char* text) {
    *why = text;
    return false;
}

} // namespace

bool ParseWav(const unsigned char* bytes, std::size_t size, WavData* out, std::string* why) {
    // The RIFF size in bytes 4 to 7 is not looked at, so a file that was cut off can still be
    // read.
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return Fail(why, "not a WAV file (no RIFF/WAVE header)");
    bool have_fmt = false;
    unsigned tag = 0, channels = 0, bits = 0, block = 0;
    std::uint32_t rate = 0;
    std::size_t at = 12;
    // `at` never exceeds `size`, and a full chunk head must fit, so `size - body` below cannot
    // wrap.
    while (at + 8 <= size) {
        const unsigned char* chunk = bytes + at;
        std::uint64_t length = Get32(chunk + 4);
        std::size_t body = at + 8;
        std::size_t left = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Both the claimed length and the bytes really present must cover the fields read
            // next.
            if (length < 16 || left < 16) return Fail(why, "WAV format chunk too short");
            tag = Get16(bytes + body);
            channels = Get16(bytes + body + 2);
            rate = Get32(bytes + body + 4);
            block = Get16(bytes + body + 12);
            bits = Get16(bytes + body + 14);
            if (tag == kWavExtensible) {
                if (length < 40 || left < 40)
                    return Fail(why, "WAV extensible format chunk too short");
                tag = Get16(bytes + body + 24); // the sub-format GUID's first word
            }
            have_fmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_fmt) return Fail(why, "WAV data before its format chunk");
            if (channels == 0) return Fail(why, "WAV file with no channels");
            if (rate == 0) return Fail(why, "WAV file with sample rate 0");
            WavData d;
            if (tag == kWavFloat && bits == 32)
                d.format = WavData::kFloat32;
            else if (tag == kWavPcm && bits == 16)
                d.format = WavData::kPcm16;
            else
                return Fail(why, "WAV samples are neither 32-bit float nor 16-bit PCM");
            // With channels known to be nonzero, this also makes `block` nonzero for the division
            // below. Two float channels need 8.
            if (block != channels * d.Width())
                return Fail(why, "WAV block size does not fit its channels");
            d.channels = channels;
            d.rate = rate;
            // If 100 bytes are claimed but 50 are there, blocks of 8 give 6 frames.
            std::uint64_t bytes_there = length < left ? length : left;
            d.frames = bytes_there / block;
            if (d.frames == 0) return Fail(why, "WAV file without samples");
            d.samples = bytes + body;
            *out = d;
            return true;
        }
        // Chunks start on even offsets: a body at 20 with length 5 is followed by the next chunk
        // at 26. The 64-bit sum cannot wrap.
        std::uint64_t next = std::uint64_t(body) + length + (length & 1);
        if (next > size) break;
        at = std::size_t(next);
    }
    return Fail(why,
                have_fmt ? "WAV file without a data chunk" : "WAV file without a format chunk");
}

} // namespace qm70::formats
