// The program's controls handed to the remote panels: where they are on the
// screen, and the index the program moves with its arrows.
#include <algorithm>
#include <cstdlib>

#include "platform/graph/graph.h"
#include "platform/graph/state.h"
#include "platform/remote/hand_off.h"
#include "platform/remote/key_token.h"

using namespace qm70;

void DeclareControl(std::int16_t index, const char* label, std::int16_t x1, std::int16_t y1,
                    std::int16_t x2, std::int16_t y2) {
    graph::GraphState& g = graph::State();
    if (!g.open) {
        g.result = grNoInitGraph;
        return;
    }
    if (index < 0 || index >= remote::kMostControls) return;
    remote::Control control;
    control.index = index;
    control.label = label ? label : "";
    control.x = std::min(x1, x2);
    control.y = std::min(y1, y2);
    control.width = std::abs(x2 - x1);
    control.height = std::abs(y2 - y1);
    remote::DeclareControl(control);
}

void FollowSelection(const std::int8_t* selected) {
    remote::FollowSelection(selected);
}
