#pragma once
// The Caps Lock and Num Lock states, read from the X server's keyboard extension. Both are
// off where the window system cannot tell (Wayland without XWayland, the offscreen platform).

namespace corvasta::ui {

struct LockKeys {
  bool caps = false;
  bool num = false;
};

LockKeys lock_keys();

}  // namespace corvasta::ui
