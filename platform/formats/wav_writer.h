// A WAV file of 32-bit float samples written as it goes: the header is
// rewritten at every flush so that it always describes the frames written so
// far. Any number of channels in the plain float format (3), with its fact
// chunk, as sox writes it and audio and analysis tools read it (sox warns on
// the extensible form with float samples).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/formats/file_sink.h"

namespace qm70::formats {

constexpr std::uint16_t kWavPcm = 1;
constexpr std::uint16_t kWavFloat = 3;
constexpr std::uint16_t kWavExtensible = 0xFFFE;

// The header for `frames` frames; returns its size in bytes (58).
std::size_t WavHeader(unsigned channels, std::uint32_t rate, std::uint64_t frames,
                      unsigned char out[80]);

class WavWriter {
  public:
    static constexpr unsigned kMaxChannels = 256;
    static constexpr std::uint64_t kMaxBytes = 0xFFFFFFFFull; // what the RIFF size can count

    bool Open(const char* path, const SinkRules& rules, std::string* why) {
        return sink_.Open(path, rules, why);
    }
    bool Open(const char* path, std::string* why) { return sink_.Open(path, why); }
    // Open in two steps, as FileSink's Check and Make.
    bool Check(const char* path, const SinkRules& rules, std::string* why) {
        return sink_.Check(path, rules, why);
    }
    bool Make(std::string* why) { return sink_.Make(why); }
    // Writes to `fd`, a new, empty regular file of the caller's.
    void Adopt(int fd) { sink_.Adopt(fd); }
    // Starts the file over with this layout; only while no frame is written.
    bool Begin(unsigned channels, std::uint32_t rate);
    // The next sample, in channel order: a frame goes out once complete.
    void Add(float volts) {
        frame_[filled_++] = volts;
        if (filled_ == channels_) PutFrame();
    }
    // Data and header out. False when a write fails.
    bool Flush();
    // Flushes, and adds a LIST/INFO comment after the data when `comment` is
    // not empty (the file is finished then). A partial frame is dropped.
    bool Finish(const std::string& comment);
    void Close() { sink_.Close(); }

    unsigned channels() const { return channels_; }
    std::uint64_t frames() const { return frames_; }
    // Whether another `frames` frames would take the file past its limit
    // (4 GiB unless set lower), room for the closing comment kept.
    bool WouldOverflow(std::uint64_t frames) const;
    void SetLimit(std::uint64_t bytes) { limit_ = bytes < kMaxBytes ? bytes : kMaxBytes; }
    bool at_frame_start() const { return filled_ == 0; }
    const FileSink& sink() const { return sink_; }

  private:
    void PutFrame();
    bool WriteHeader();

    FileSink sink_;
    unsigned channels_ = 1;
    std::uint32_t rate_ = 1;
    std::size_t header_bytes_ = 0;
    std::uint64_t frames_ = 0; // complete frames handed to the sink
    float frame_[kMaxChannels] = {};
    unsigned filled_ = 0;
    bool finished_ = false;
    std::uint64_t limit_ = kMaxBytes;
};

} // namespace qm70::formats
