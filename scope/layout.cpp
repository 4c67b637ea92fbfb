#include "scope/layout.h"

#include "platform/graph/graph.h"
#include "scope/colours.h"

Panel ScreenPanel;
Panel OuterPanel;
Panel ControlColumn;
Panel DataDisplay;
Panel MessagesPanel;
Panel ControlButtons[ControlCount];
const char* const ControlLabels[ControlCount] = {"MODE",  "V/DIV", "T/DIV",   "TRIG",
                                                 "V/OFF", "T/OFF", "REC LEN", "CHAN"};
std::int8_t SelectedControl = 0;
std::int16_t ArrowSize = 0;

void BuildScreen() {
    // Width and height are the largest coordinates, not the pixel counts.
    ScreenPanel.Body = {0, 0, GetMaxX(), GetMaxY()};
    ArrowSize = GetMaxX() / 25;
    SubPanel(ScreenPanel, OuterPanel, 0.02, 0.02, 0.98, 0.98);
    AddTitle(OuterPanel, "QM70 SCOPE DEMO");
    ClearPanel(OuterPanel, BackgroundColour);
    SubPanel(OuterPanel, ControlColumn, 0.05, 0.05, 0.20, 0.98);
    SubPanel(OuterPanel, DataDisplay, 0.25, 0.05, 0.95, 0.85);
    AddTitle(DataDisplay, "Data Display");
    SubPanel(OuterPanel, MessagesPanel, 0.25, 0.90, 0.95, 0.98);
    AddTitle(MessagesPanel, "Messages");
    ShowMessage(MessagesPanel, "Hello world");
    BuildControlColumn();
    SelectedControl = 0;
    SelectPrevious();
    // A panel in a browser moves the arrow with the same Up and Down keys.
    FollowSelection(&SelectedControl);
}

void BuildControlColumn() {
    double t = 0;
    for (int i = 0; i < ControlCount; ++i) {
        SubPanel(ControlColumn, ControlButtons[i], 0, t, 1, t + 0.08);
        AddTitle(ControlButtons[i], ControlLabels[i]);
        DeclareSelectable(ControlButtons[i], i);
        t = t + 0.101;
    }
}

// The whole control, label and value box, is where a click selects it.
void DeclareSelectable(Panel control, std::int16_t index) {
    DeclareControl(index, ControlLabels[index], control.Body.X, control.TitleBar.Y,
                   control.Body.X + control.Body.Width, control.Body.Y + control.Body.Height);
}

void DrawArrow(std::int16_t x, std::int16_t y, std::uint16_t colour) {
    std::int16_t s = ArrowSize;
    // A quarter of the length: 25 pixels give a head of 6.
    std::int16_t h = static_cast<std::int16_t>(s >> 2);
    SetColor(colour);
    Line(x - s, y, x, y);
    Line(x - h, y + h, x, y);
    Line(x - h, y - h, x, y);
}

// The tip sits one pixel left of the control, level with the line between
// its label and its value box, on ground where nothing else is drawn.
void MarkControl(Panel control, std::uint16_t colour) {
    DrawArrow(control.Body.X - 1, control.Body.Y, colour);
}

void ShowSelection(Panel control) {
    MarkControl(control, ArrowColour);
}

void HideSelection(Panel control) {
    MarkControl(control, BackgroundColour);
}

void SelectPrevious() {
    HideSelection(ControlButtons[SelectedControl]);
    if (SelectedControl > 0) --SelectedControl;
    ShowSelection(ControlButtons[SelectedControl]);
}

void SelectNext() {
    HideSelection(ControlButtons[SelectedControl]);
    if (SelectedControl < ControlCount - 1) ++SelectedControl;
    ShowSelection(ControlButtons[SelectedControl]);
}
