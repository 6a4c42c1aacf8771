// The page's keys, as KeyboardEvent.key names them, to the PC keys they
// stand for: the one table of them. The page asks it for every key (and
// button and line end) and keeps from the browser only the keys the
// program takes.
#pragma once

#include <cstdint>
#include <string>

// A key for the program: a typed character as its Unicode code point, a
// PC key as WebPcKeyFlag | Scan << 8 | Char.
constexpr int32_t WebPcKeyFlag = 1 << 24;
constexpr int32_t WebNoKey = -1;

// The key the program takes for a key of the page with Ctrl and Alt held
// or not; WebNoKey for keys it does not use, which stay the browser's
// (F5, F6, F11, F12, Ctrl-R, Ctrl-L, ...).
int32_t WebKeyCode(const std::string& name, bool ctrl, bool alt);
