#include "XInput.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

namespace xinput
{
namespace
{
Display* display = nullptr;

// Xlib's own handler of X errors ends the process at the first one. The
// framework puts a handler of its own in place only in a program of its own (the
// Standalone); a plug-in lives with the host's. A test process is neither, and
// shares its display with other tests' windows: the framework asks the server
// which window has the keyboard and then for that window's parents, and when it
// is another process's window that closes in between, the second request fails
// with BadWindow and Xlib ends the test. Such an error is ignored here, as a
// host ignores it; every other error still ends the process.
XErrorHandler xlibHandler = nullptr;

int ignoreVanishedWindows (Display* d, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
        return 0;
    return xlibHandler != nullptr ? xlibHandler (d, error) : 0;
}

const struct InstallHandler
{
    InstallHandler() { xlibHandler = XSetErrorHandler (ignoreVanishedWindows); }
} installHandler;

void flush()
{
    XSync (display, False);
}

void stroke (KeyCode code, bool shift)
{
    const KeyCode shiftCode = XKeysymToKeycode (display, XStringToKeysym ("Shift_L"));
    if (shift)
        XTestFakeKeyEvent (display, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent (display, shiftCode, False, CurrentTime);
    flush();
}

// X keysym names of the printable ASCII characters that are not their own name.
const char* keysymNameFor (char c)
{
    switch (c)
    {
        case ' ': return "space";
        case '-': return "minus";
        case '_': return "underscore";
        case '.': return "period";
        case '/': return "slash";
        default:  return nullptr;
    }
}
} // namespace

bool connect()
{
    if (display == nullptr)
        display = XOpenDisplay (nullptr);
    int eventBase, errorBase, major, minor;
    return display != nullptr && XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor);
}

void disconnect()
{
    if (display != nullptr)
        XCloseDisplay (display);
    display = nullptr;
}

void moveTo (int x, int y)
{
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    flush();
}

bool windowToScreen (unsigned long window, int x, int y, int& screenX, int& screenY)
{
    Window child = 0;
    return XTranslateCoordinates (display, (Window) window, DefaultRootWindow (display), x, y, &screenX, &screenY, &child) != 0;
}

void click()
{
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    flush();
}

void key (const char* keysymName, bool down)
{
    XTestFakeKeyEvent (display, XKeysymToKeycode (display, XStringToKeysym (keysymName)), down ? True : False, CurrentTime);
    flush();
}

void type (const std::string& text)
{
    for (const char c : text)
    {
        const char plain[] { c, 0 };
        const char* name = keysymNameFor (c);
        const KeySym sym = XStringToKeysym (name != nullptr ? name : plain);
        const KeyCode code = XKeysymToKeycode (display, sym);
        // The keysym a key gives without Shift is its first; any other needs Shift.
        stroke (code, XkbKeycodeToKeysym (display, code, 0, 0) != sym);
    }
}

unsigned long activeWindow()
{
    const Atom property = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    unsigned long window = 0;
    if (XGetWindowProperty (display, DefaultRootWindow (display), property, 0, 1, False, XA_WINDOW, &type, &format,
                            &count, &remaining, &data) == Success
        && data != nullptr)
    {
        if (type == XA_WINDOW && format == 32 && count == 1)
            window = *reinterpret_cast<unsigned long*> (data);
        XFree (data);
    }
    return window;
}
} // namespace xinput
