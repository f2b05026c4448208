/* xwalk: the few xdotool commands bench/App/open-under-xvfb.sh gives, for a
 * machine without xdotool: keys and clicks sent through the XTEST extension
 * of the X server the DISPLAY names, as a person's would arrive. Built by
 * the script with the system's C compiler against libX11 and libXtst.
 *
 *   xwalk mousemove X Y [click N]    pointer to X,Y of the screen (then a click)
 *   xwalk click N | mousedown N | mouseup N
 *   xwalk key COMBO...               e.g. ctrl+a Return Down ctrl+shift+w
 *   xwalk type [--delay MS] TEXT     ASCII text, one key at a time
 *   xwalk search --onlyvisible --pid PID   the top-level windows of PID
 *   xwalk getwindowgeometry --shell WINDOW  X=, Y=, WIDTH=, HEIGHT=
 *   xwalk shot FILE                  the whole screen as a binary PPM
 *
 * Commands may follow each other on one line, as with xdotool.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* From libXtst (its header is not installed everywhere). */
extern int XTestFakeKeyEvent(Display *, unsigned int, int, unsigned long);
extern int XTestFakeButtonEvent(Display *, unsigned int, int, unsigned long);
extern int XTestFakeMotionEvent(Display *, int, int, int, unsigned long);

static Display *display;

static void settle(void)
{
    XSync(display, False);
    usleep(20000);
}

static KeyCode codeOf(const char *name)
{
    KeySym sym;
    if (!strcasecmp(name, "ctrl"))
        sym = XK_Control_L;
    else if (!strcasecmp(name, "shift"))
        sym = XK_Shift_L;
    else if (!strcasecmp(name, "alt"))
        sym = XK_Alt_L;
    else if (!strcasecmp(name, "super"))
        sym = XK_Super_L;
    else
        sym = XStringToKeysym(name);
    if (sym == NoSymbol) {
        fprintf(stderr, "xwalk: no key named %s\n", name);
        exit(1);
    }
    return XKeysymToKeycode(display, sym);
}

/* A combination such as ctrl+shift+w: the keys pressed in order, released
 * in reverse. */
static void key(const char *combo)
{
    char copy[256];
    KeyCode codes[8];
    int n = 0;
    snprintf(copy, sizeof copy, "%s", combo);
    for (char *part = strtok(copy, "+"); part && n < 8; part = strtok(NULL, "+"))
        codes[n++] = codeOf(part);
    for (int i = 0; i < n; ++i)
        XTestFakeKeyEvent(display, codes[i], True, CurrentTime);
    for (int i = n - 1; i >= 0; --i)
        XTestFakeKeyEvent(display, codes[i], False, CurrentTime);
    settle();
}

static void typeText(const char *text, int delayMs)
{
    for (const char *c = text; *c; ++c) {
        const KeySym sym = *c == ' ' ? XK_space : (KeySym)(unsigned char)*c;
        const KeyCode code = XKeysymToKeycode(display, sym);
        const int shifted = XkbKeycodeToKeysym(display, code, 0, 0) != sym;
        if (shifted)
            XTestFakeKeyEvent(display, codeOf("shift"), True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(display, codeOf("shift"), False, CurrentTime);
        settle();
        usleep((useconds_t)delayMs * 1000);
    }
}

static unsigned long pidOf(Window w)
{
    const Atom atom = XInternAtom(display, "_NET_WM_PID", True);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = NULL;
    unsigned long pid = 0;
    if (atom != None
        && XGetWindowProperty(display, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
               == Success
        && data && items == 1)
        pid = *(unsigned long *)data;
    if (data)
        XFree(data);
    return pid;
}

/* Every viewable window below `w` whose _NET_WM_PID is `pid`. */
static void search(Window w, unsigned long pid)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable && pidOf(w) == pid)
        printf("%lu\n", w);
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    if (!XQueryTree(display, w, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        search(children[i], pid);
    if (children)
        XFree(children);
}

int main(int argc, char **argv)
{
    display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xwalk: cannot open the display\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const char *command = argv[i];
        if (!strcmp(command, "mousemove") && i + 2 < argc) {
            XTestFakeMotionEvent(display, -1, atoi(argv[i + 1]), atoi(argv[i + 2]), CurrentTime);
            settle();
            i += 2;
        } else if ((!strcmp(command, "click") || !strcmp(command, "mousedown") || !strcmp(command, "mouseup"))
                   && i + 1 < argc) {
            const unsigned int button = (unsigned int)atoi(argv[++i]);
            if (strcmp(command, "mouseup"))
                XTestFakeButtonEvent(display, button, True, CurrentTime);
            if (strcmp(command, "mousedown"))
                XTestFakeButtonEvent(display, button, False, CurrentTime);
            settle();
        } else if (!strcmp(command, "key")) {
            while (i + 1 < argc && strcmp(argv[i + 1], "mousemove") && strcmp(argv[i + 1], "click")
                   && strcmp(argv[i + 1], "type") && strcmp(argv[i + 1], "key"))
                key(argv[++i]);
        } else if (!strcmp(command, "type")) {
            int delay = 12;
            if (i + 2 < argc && !strcmp(argv[i + 1], "--delay")) {
                delay = atoi(argv[i + 2]);
                i += 2;
            }
            if (i + 1 < argc)
                typeText(argv[++i], delay);
        } else if (!strcmp(command, "search")) {
            unsigned long pid = 0;
            while (i + 1 < argc && argv[i + 1][0] == '-') {
                if (!strcmp(argv[i + 1], "--pid") && i + 2 < argc) {
                    pid = strtoul(argv[i + 2], NULL, 10);
                    i += 2;
                } else {
                    ++i;
                }
            }
            search(DefaultRootWindow(display), pid);
        } else if (!strcmp(command, "getwindowgeometry")) {
            if (i + 1 < argc && !strcmp(argv[i + 1], "--shell"))
                ++i;
            if (i + 1 >= argc)
                return 1;
            const Window w = (Window)strtoul(argv[++i], NULL, 10);
            XWindowAttributes attributes;
            Window child;
            int x = 0, y = 0;
            if (!XGetWindowAttributes(display, w, &attributes))
                return 1;
            XTranslateCoordinates(display, w, attributes.root, 0, 0, &x, &y, &child);
            printf("WINDOW=%lu\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d\n", w, x, y, attributes.width, attributes.height);
        } else if (!strcmp(command, "shot") && i + 1 < argc) {
            const Window root = DefaultRootWindow(display);
            XWindowAttributes attributes;
            XGetWindowAttributes(display, root, &attributes);
            XImage *image = XGetImage(display, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                                      AllPlanes, ZPixmap);
            FILE *out = fopen(argv[++i], "wb");
            if (!image || !out)
                return 1;
            fprintf(out, "P6\n%d %d\n255\n", attributes.width, attributes.height);
            for (int y = 0; y < attributes.height; ++y) {
                for (int x = 0; x < attributes.width; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    const unsigned char rgb[3] = {(unsigned char)(pixel >> 16), (unsigned char)(pixel >> 8),
                                                  (unsigned char)pixel};
                    fwrite(rgb, 1, 3, out);
                }
            }
            fclose(out);
            XDestroyImage(image);
        } else {
            fprintf(stderr, "xwalk: cannot do %s\n", command);
            return 1;
        }
    }
    XCloseDisplay(display);
    return 0;
}
