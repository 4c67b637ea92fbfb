// The data display: the 10 x 8 division graticule and the trace of the last
// record over it.
#pragma once

#include <cstdint>

void DrawGraticule();
void PlotTrace();
double PixelsPerCode(std::int16_t height);
