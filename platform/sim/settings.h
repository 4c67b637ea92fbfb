// QM70_SIM: the simulated machine's jumpers, cables and faults, as
// blank-separated key=value words. Every key at most once.
//
//   board=present|absent        absent: nothing answers at 0x220
//   id=N                        identification word (default 0xCAFE)
//   range=N                     W4/W5 jumpers as register 0x2D reads them:
//                               1 +-5 V (default), 2 +-2.5 V, 3 0..+5 V; any
//                               other number is read back and converts like 1
//   inputs=single|differential  register 0x31 (default single)
//   chN=dc:VOLTS  chN=sine:AMPLITUDE:HZ[:OFFSET]  chN=square:AMPLITUDE:HZ[:OFFSET]
//                               the signal on channel N (0..15)
//   chN=file:PATH[:COLUMN]      a recorded signal (file_signal.h): a capture's
//                               CSV (COLUMN: its channel) or a WAV file (COLUMN:
//                               its channel, from 0); COLUMN defaults to 0
//   noise=VOLTS                 +-VOLTS spread evenly on every reading (default 0.002)
//   seed=N                      the noise's seed (default 1)
//   fifo=WORDS                  FIFO capacity, 16..16777216 (default 65536, the
//                               board's; smaller ones are for provoking overflow)
//   clock=real|stepped          real (default): real time times `speed`;
//                               stepped: 1 us per bus access, waits jump ahead
//   speed=X                     0.001..1000000 (default 1), real clock only
//   trigger=rising:LEVEL[:AUTO_MS] | falling:LEVEL[:AUTO_MS] | now | none
//                               the trigger input of records (default
//                               rising:0:50); AUTO_MS 0: no automatic fire
//   busy=ok|stuck  threshold=ok|never  irq=ok|never      faults
//   mask1=N mask2=N             8259 masks at start (default 0xB8, 0x8D)
//   lanes=auto|avx512|avx2|sse2|direct
//                               the code for the pacer's batches (lanes.h):
//                               auto (default) the best the processor runs;
//                               direct: every conversion by the direct
//                               evaluation. One the processor lacks is refused
//
// Numbers: integers in decimal or 0x hex; volts, hertz, speed and times as
// decimal reals. Out of the box every channel carries a different waveform;
// channel 0 a 3 V, 1 kHz sine: five periods across the scope's default screen.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sim/qm70.h"

namespace qm70::sim {

struct Settings {
    bool board_present = true;
    BoardConfig board;
    bool stepped_clock = false;
    double speed = 1.0;
    std::uint8_t mask1 = 0xB8;
    std::uint8_t mask2 = 0x8D;
};

Settings DefaultSettings();

// nullptr or "" gives the defaults. On a bad word: false, and `error` gets one
// line: "QM70_SIM: bad word 'WORD': what is wrong".
bool ParseSettings(const char* text, Settings* settings, std::string* error);

} // namespace qm70::sim
