// The keyboard of a terminal on standard input: raw keys (no echo, no line
// editing), decoded into PC keys. Ctrl+C stays the terminal's interrupt key,
// so the SIGINT it raises reaches a program that never looks at the keyboard;
// Ctrl+Z stays the terminal's stop key (the program gives the terminal back
// before it stops and takes it again when it continues); Ctrl+\ is an ordinary
// character (28), as on the PC.
#pragma once

#include <cstddef>
#include <memory>
#include <termios.h>

#include "platform/keys/keys.h"

namespace qm70::keys {

class TerminalKeys final : public KeySource {
  public:
    // Raw keys on `fd`, or nullptr when it is no terminal or not ours (a
    // program in the background).
    static std::unique_ptr<TerminalKeys> Open(int fd);
    ~TerminalKeys() override;
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    bool Available() override;
    int Read() override;

    // No key will ever come (the terminal hung up) and none is waiting.
    bool Gone() const { return gone_ && count_ == 0; }
    // Waits up to `ms` milliseconds for input (a signal cuts it short).
    void WaitForInput(int ms);
    // Empties the type-ahead, ours and the terminal's (Ctrl-Break does).
    void Discard();
    // Puts the terminal's modes back. Keys typed but never read are dropped, so
    // they do not spill into the shell's command line. Safe in a signal's handler.
    void Restore();
    // The program stops: the modes it found, for the shell. Resume takes the raw
    // modes again, if the program is (back) in the terminal's foreground.
    // Both safe in a signal's handler.
    void Suspend();
    void Resume();
    // Whether the program's process group has the terminal's foreground.
    bool InForeground() const;

  private:
    TerminalKeys(int fd, const termios& saved, const termios& raw)
        : fd_(fd), saved_(saved), raw_modes_(raw) {}
    // Every key test and wait: a job that bash brings from the background to
    // the foreground gets no SIGCONT, so the raw modes are taken here; one
    // found in the background gives them back and leaves the terminal's
    // input to the foreground.
    bool FollowForeground();
    bool ReadBytes(int wait_ms);
    void DecodeBytes();
    void Push(int byte);

    int fd_;
    termios saved_;
    termios raw_modes_;
    bool restored_ = false;
    bool modes_taken_ = true; // the raw modes are in force: set by us, not given back since
    bool gone_ = false;
    // Bytes read, not yet decoded (a sequence may be incomplete).
    unsigned char raw_[64];
    std::size_t raw_size_ = 0;
    // Decoded bytes as the key read hands them out (an extended key is 0, code).
    static constexpr std::size_t kQueueSize = 64;
    int queue_[kQueueSize];
    std::size_t head_ = 0, count_ = 0;
};

} // namespace qm70::keys
