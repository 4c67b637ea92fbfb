// The scope's screen: the panels, the column of eight controls and the arrow
// that marks the selected control.
#pragma once

#include <cstdint>

#include "scope/panels.h"

constexpr int ControlCount = 8;

extern Panel ScreenPanel;
extern Panel OuterPanel;
extern Panel ControlColumn;
extern Panel DataDisplay;
extern Panel MessagesPanel;
extern Panel ControlButtons[ControlCount];
extern const char* const ControlLabels[ControlCount];
extern std::int8_t SelectedControl;
extern std::int16_t ArrowSize;

void BuildScreen();
void BuildControlColumn();
void DeclareSelectable(Panel control, std::int16_t index);
void DrawArrow(std::int16_t x, std::int16_t y, std::uint16_t colour);
void MarkControl(Panel control, std::uint16_t colour);
void ShowSelection(Panel control);
void HideSelection(Panel control);
void SelectPrevious();
void SelectNext();
