/* A window drawn with Xlib alone, as programs of toolkits without
 * accessibility are (Tk, Motif, ImageMagick's display): it joins no
 * accessibility bus and names no _NET_WM_PID, so only the X server knows
 * its process. Runs until it is ended. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>

int main(void) {
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 40, 40, 320, 200, 1,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "Bare Xlib window");
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose)
            XDrawString(display, window, DefaultGC(display, screen), 20, 40, "Nothing here is accessible", 26);
    }
}
