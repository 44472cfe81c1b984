// Managed windows: up to 16 named windows over the window manager for the
// scripts, the current window, text and image output into them, and the input
// step that script loops use.
#pragma once

// One input step: the event code, or -1 when there is none.
int windowGetInput();
