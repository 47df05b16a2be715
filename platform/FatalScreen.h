// The program's last screen.
#pragma once

// Shows the text on the console's fatal screen (white on black) until reset or power-off.
[[noreturn]] void reportError(const char* text);
