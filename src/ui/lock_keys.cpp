/*
 * Reads the core keyboard's locked modifiers through XKB: Caps Lock is the Lock modifier, and Num
 * Lock's bit is looked up from its keysym, counting as off when unmapped.
 */
#include "ui/lock_keys.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace corvasta::ui {

LockKeys lock_keys() {
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return {};
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return {};
  const unsigned num_lock_mask = XkbKeysymToModifiers(display, XK_Num_Lock);
  return {.caps = (state.locked_mods & LockMask) != 0,
          .num = num_lock_mask != 0 && (state.locked_mods & num_lock_mask) != 0};
}

}  // namespace corvasta::ui
