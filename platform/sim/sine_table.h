// sin(2 pi phase) from a table of whole 256ths of a period and a short series
// for the rest: several times faster than std::sin, and within
// kTableSineError of std::sin(2 pi phase) everywhere on 0 <= phase <= 1.
#pragma once

#include <array>

namespace qm70::sim {

constexpr double kTableSineError = 1e-12;

class SineTable {
  public:
    // The one table, built on first use.
    static const SineTable& Get();

    double Sin2Pi(double phase) const {
        double u = phase * kSteps; // exact: a power of two
        auto k = static_cast<unsigned>(u);
        double r = u - double(k); // exact
        double a = r * kStepRadians;
        double a2 = a * a;
        // a < 0.0246: the series' next terms are below 2e-15 and 4e-18.
        double sin_a = a + a * a2 * (-1.0 / 6 + a2 * (1.0 / 120));
        double cos_a = 1.0 + a2 * (-0.5 + a2 * (1.0 / 24 - a2 * (1.0 / 720)));
        return sin_[k] * cos_a + cos_[k] * sin_a;
    }

  private:
    static constexpr unsigned kSteps = 256;
    static constexpr double kStepRadians = 6.283185307179586476925286766559 / kSteps;

    SineTable();

    // One entry past the period: a phase that rounds up to 1 stays inside.
    std::array<double, kSteps + 1> sin_{};
    std::array<double, kSteps + 1> cos_{};
};

} // namespace qm70::sim
