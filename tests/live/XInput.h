#pragma once

#include <string>

// Real input through the X server's test extension: the server takes these as
// if they came from the mouse and the keyboard, and sends them to the windows
// under the pointer and with the focus. Kept apart from JUCE's headers because
// Xlib's macros (KeyPress, None, Bool...) clash with JUCE's names. A test
// linked with it also ignores the X errors that other processes' vanishing
// windows cause (see XInput.cpp).
namespace xinput
{
// Connects to $DISPLAY; false when there is none or it lacks the extension.
bool connect();
void disconnect();

// Moves the pointer to a screen position (in pixels).
void moveTo (int x, int y);

// Where a point of a window (in the window's own pixels) is on the screen, as
// the X server has placed the window; false when the window is unknown.
bool windowToScreen (unsigned long window, int x, int y, int& screenX, int& screenY);

// Presses and releases the left button where the pointer is.
void click();

// Presses or releases one key, named by its X keysym name ("Return", "Escape").
void key (const char* keysymName, bool down);

// Types printable ASCII text, holding Shift where a character needs it.
void type (const std::string& text);

// The window that the window manager has made the active one
// (_NET_ACTIVE_WINDOW), 0 when none. Once it names a window, the manager has
// done what it does with a new window's focus, and will not move it again.
unsigned long activeWindow();
} // namespace xinput
