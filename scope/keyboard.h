// The scope's main loop: one bound action per extended key, until Alt+X.
#pragma once

void KeyboardLoop();
