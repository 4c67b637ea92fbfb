/*
 * Fills the table with std::sin and std::cos, taking each angle from k afresh so that rounding
 * does not build up.
 */
#include "platform/sim/sine_table.h"

#include <cmath>
#include <numbers>

namespace qm70::sim {

SineTable::SineTable() {
    for (unsigned k = 0; k <= kSteps; ++k) {
        double angle = 2.0 * std::numbers::pi * (double(k) / kSteps);
        sin_[k] = std::sin(angle);
        cos_[k] = std::cos(angle);
    }
}

const SineTable& SineTable::Get() {
    static const SineTable table;
    return table;
}

} // namespace qm70::sim
