// The scope's graphics start-up and its colour scheme.
#pragma once

#include <cstdint>

extern std::int16_t GraphDriver;

// One colour number per drawing role, chosen once after the screen opens.
extern std::uint16_t FrameColour;
extern std::uint16_t TitleBarColour;
extern std::uint16_t TitleTextColour;
extern std::uint16_t MessageTextColour;
extern std::uint16_t MessageBackColour;
extern std::uint16_t TraceColour;
extern std::uint16_t GridColour;
extern std::uint16_t BackgroundColour;
extern std::uint16_t ArrowColour;

bool StartGraphics();
void ChooseColours();
void StopGraphics();
