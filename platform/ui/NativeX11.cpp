// The X11-specific calls live apart: the X headers define macros (CursorShape, None, Status)
// that collide with ordinary names.
#include "platform/ui/GtkPrivate.h"

#include <gdk/gdkx.h>

namespace platform::ui {
namespace {

// The child of the root window that holds `window`: the window itself, or the frame a window
// manager put it in. Stacking is among these.
::Window RootChild(Display* display, ::Window window)
{
    for (;;) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
}

::Window XidOf(GdkWindow* window)
{
    return GDK_WINDOW_XID(gdk_window_get_toplevel(window));
}

} // namespace

void UseOnePixelScale()
{
    GdkDisplay* display = gdk_display_get_default();
    if (GDK_IS_X11_DISPLAY(display))
        gdk_x11_display_set_window_scale(display, 1);
}

bool IsTransientFor(GdkWindow* window, GdkWindow* owner)
{
    if (!window || !owner || !GDK_IS_X11_WINDOW(window) || !GDK_IS_X11_WINDOW(owner))
        return false;
    ::Window named = 0;
    return XGetTransientForHint(GDK_WINDOW_XDISPLAY(window), XidOf(window), &named) && named == XidOf(owner);
}

bool IsStackedAbove(GdkWindow* upper, GdkWindow* lower)
{
    if (!upper || !lower || !GDK_IS_X11_WINDOW(upper) || !GDK_IS_X11_WINDOW(lower))
        return false;
    Display* display = GDK_WINDOW_XDISPLAY(upper);
    const ::Window top = RootChild(display, XidOf(upper));
    const ::Window bottom = RootChild(display, XidOf(lower));
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    // Bottom first.
    int topAt = -1;
    int bottomAt = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == top)
            topAt = static_cast<int>(i);
        if (children[i] == bottom)
            bottomAt = static_cast<int>(i);
    }
    if (children)
        XFree(children);
    return topAt >= 0 && bottomAt >= 0 && topAt > bottomAt;
}

} // namespace platform::ui
