#pragma once
// The key numbers the windows' key handlers compare with: the virtual key code of
// KeyUp (13 Enter, 36 Home, 65 "A" ...) and the character code of KeyPress.

class QKeyEvent;

namespace orbisk::controls {

// Virtual key code of the event's key; 0 for a key without one.
int key_code(const QKeyEvent& event);

// Character code of a key press: the Latin-1 code of the typed character, or 13
// Enter, 8 Backspace, 9 Tab, 27 Escape; 0 for keys that type nothing and for
// characters outside Latin-1.
int key_ascii(const QKeyEvent& event);

}  // namespace orbisk::controls
