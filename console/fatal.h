// The one way in which fifomode and intmode end on an error.
#pragma once

// Stops the board (if its ports are set), runs the program's clean-up step,
// sounds the bell, prints the message and ends with exit code 2.
[[noreturn]] void FatalError(const char* message);
