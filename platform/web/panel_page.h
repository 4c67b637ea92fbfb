// The panel's page (panel.html), built into the program.
#pragma once

#include <string_view>

namespace qm70::web {

std::string_view PanelPage();

} // namespace qm70::web
