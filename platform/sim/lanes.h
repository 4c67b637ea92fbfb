// Which code converts the pacer's batches (column.h), and why.
//
// The processor says which codes it runs. Before a converter's first batch,
// the code it is to use converts one fixed batch that takes every path of the
// lanes (lanes.cpp lists them) and each word is compared with the direct
// evaluation; a code that gives a single other word falls back to the next
// code down, which is checked in its turn, down to the direct evaluation
// itself. So the check runs exactly the code the batches will run, on the
// processor they run on. A verdict is the processor's: each code is checked
// once per process.
#pragma once

#include <optional>
#include <string>

#include "platform/sim/column.h"

namespace qm70::sim {

struct Lanes {
    LaneCode code = LaneCode::kDirect;
    LaneFunction convert = nullptr;
    // The trace's line, which code runs and why:
    //   "qm70 lanes avx2: the best this processor runs, checked"
    //   "qm70 lanes sse2: as set, checked"
    //   "qm70 lanes direct: as set"
    //   "qm70 lanes sse2: avx2 gave other words than the direct evaluation; sse2 checked"
    std::string event;
};

// `set`: a code chosen by hand (QM70_SIM lanes=); none: the best the
// processor runs. A set code the processor does not run is passed over, and
// the line says so (the settings refuse it before this).
Lanes ChooseLanes(std::optional<LaneCode> set);

// Converts the fixed batch in `code` now and compares every word with the
// direct evaluation (and the words between a strided column's untouched):
// whether all agree. Not remembered; for ChooseLanes and the benchmark.
bool LanesAgree(LaneCode code);

// For tests: from now on `fault` stands in for `code`'s own function, which
// it is given to call (nullptr: the code is itself again); every code's
// verdict is found anew. Converters that already chose keep their choice.
using LaneFault = void (*)(LaneFunction code, const ColumnRun& run);
void PlantLaneFault(LaneCode code, LaneFault fault);

} // namespace qm70::sim
