/*
 * Writes float samples as a WAV file on top of a FileSink. Begin puts down a header, Add gathers
 * samples into a frame, and PutFrame copies each complete frame into the sink's buffer. Flush
 * writes the data first and the header second, so the header does not count frames the file lacks.
 * Finish can close the file with a comment chunk, after which the header is left alone.
 */
#include "platform/formats/wav_writer.h"

#include <cstring>

namespace qm70::formats {
namespace {

void Put16(unsigned char*& p, unsigned v) {
    *p++ = static_cast<unsigned char>(v);
    *p++ = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char*& p, std::uint64_t v) {
    // Only the low 32 bits go out, so a larger size would wrap; WouldOverflow lets a caller stop
    // before that.
    Put16(p, unsigned(v & 0xFFFF));
    Put16(p, unsigned((v >> 16) & 0xFFFF));
}

void PutTag(unsigned char*& p, const char* tag) {
    std::memcpy(p, tag, 4);
    p += 4;
}

} // namespace

std::size_t WavHeader(unsigned channels, std::uint32_t rate, std::uint64_t frames,
                      unsigned char out[80]) {
    const unsigned block = 4 * channels;
    const std::uint64_t data = frames * block;
    unsigned char* p = out;
    const std::size_t header = 12 + 8 + 18 + 12 + 8;
    PutTag(p, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: one stereo frame gives 58 - 8 + 8 = 58.
    Put32(p, header - 8 + data);
    PutTag(p, "WAVE");
    PutTag(p, "fmt ");
    Put32(p, 18);
    Put16(p, kWavFloat);
    Put16(p, channels);
    Put32(p, rate);
    Put32(p, std::uint64_t(rate) * block);
    Put16(p, block);
    Put16(p, 32);
    Put16(p, 0); // no extension
    PutTag(p, "fact");
    Put32(p, 4);
    Put32(p, frames);
    PutTag(p, "data");
    Put32(p, data);
    return std::size_t(p - out);
}

bool WavWriter::Begin(unsigned channels, std::uint32_t rate) {
    if (frames_ != 0 || sink_.buffered() != 0 || channels == 0 || channels > kMaxChannels)
        return false;
    channels_ = channels;
    // ParseWav refuses a rate of 0, so the lowest written is 1.
    rate_ = rate < 1 ? 1 : rate;
    sink_.SetUnit(4 * channels);
    filled_ = 0;
    return WriteHeader();
}

bool WavWriter::WriteHeader() {
    unsigned char header[80];
    std::size_t n = WavHeader(channels_, rate_, frames_, header);
    if (n != header_bytes_) { // the first header, or a new layout before any frame
        if (header_bytes_ != 0 && !sink_.Restart()) return false;
        header_bytes_ = n;
        return sink_.Append(header, n);
    }
    return sink_.Patch(0, header, n);
}

void WavWriter::PutFrame() {
    // Cleared before Reserve can fail, so that a dropped frame does not leave Add writing past the
    // end of frame_.
    filled_ = 0;
    std::size_t bytes = 4 * channels_;
    char* p = sink_.Reserve(bytes);
    if (!p) return;
    std::memcpy(p, frame_, bytes); // the host is little-endian, as WAV is
    sink_.Commit(bytes);
    ++frames_;
}

bool WavWriter::WouldOverflow(std::uint64_t frames) const {
    // In stereo with a limit of 2000, 100 frames need 58 + 800 + 1024 = 1882 and fit; 115 need
    // 2002 and do not.
    return header_bytes_ + (frames_ + frames) * 4 * channels_ + 1024 > limit_;
}

bool WavWriter::Flush() {
    // A header rewritten now would give a RIFF size without the comment chunk.
    if (finished_) return !sink_.failed();
    bool ok = sink_.Flush();
    // After a failed write the file holds the frames of the last good flush.
    if (!ok) frames_ = (sink_.size() - header_bytes_) / (4 * channels_);
    // `ok` stands second so that the header is corrected even when the data failed.
    return WriteHeader() && ok;
}

bool WavWriter::Finish(const std::string& comment) {
    bool ok = Flush();
    if (finished_ || !ok || comment.empty()) return ok;
    finished_ = true;
    // LIST/INFO/ICMT, its text NUL-terminated and padded to even length.
    std::string text = comment;
    text.push_back('\0');
    if (text.size() % 2) text.push_back('\0');
    std::string chunk = "LIST";
    auto size32 = [&chunk](std::uint64_t v) {
        for (int i = 0; i < 4; ++i)
            chunk.push_back(char((v >> (8 * i)) & 0xFF));
    };
    // Counts "INFO", the ICMT head and the text: "abc" with its NUL gives 4 + 8 + 4 = 16.
    size32(4 + 8 + text.size());
    chunk += "INFOICMT";
    size32(text.size());
    chunk += text;
    if (!sink_.Append(chunk.data(), chunk.size())) return false;
    unsigned char riff[4];
    unsigned char* p = riff;
    // Taken after the append, so that the size covers the comment.
    Put32(p, sink_.size() - 8);
    return sink_.Patch(4, riff, 4);
}

} // namespace qm70::formats
