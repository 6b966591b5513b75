/*
 * Plays keys, pointer moves and clicks into the X server and tells the user's Esc from its own.
 * The constructor opens one connection for requests and one for the record stream, and sets ready
 * only when all of it worked; without ready nothing is played. clearKeyStates() starts the watch,
 * key() counts each Esc press it sends, escapePressed() reads the stream and returns the latch,
 * and finish() stops the watch.
 */
#include "platform/ui/X11InputPlayer.h"

#include <QtGlobal>

// The X11 headers come last: their macros clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

struct X11InputPlayer::Impl {
    Display* control = nullptr;
    // Carries only the record stream: while a context is enabled on a connection, that connection
    // is taken up by its replies, so requests go through control.
    Display* data = nullptr;
    XRecordContext context = 0;
    bool ready = false;
    bool watching = false;
    KeyCode escKeycode = 0;
    // Esc presses sent by key() whose recorded copy has not come back yet.
    int ownEscPending = 0;
    // Stays set until clearKeyStates() or the start of a new watch resets it.
    bool userEsc = false;

    static void onRecord(XPointer self, XRecordInterceptData* rec) {
        auto* d = reinterpret_cast<Impl*>(self);
        // data_len counts units of four bytes, so a length above 0 covers both bytes read below.
        // The notices for the start and end of the stream have another category and are skipped.
        if (rec->category == XRecordFromServer && rec->data_len > 0) {
            // The top bit only marks an event sent by a client, so it is masked off.
            const unsigned char type = rec->data[0] & 0x7f;
            const unsigned char detail = rec->data[1];
            if (type == KeyPress && detail == d->escKeycode) {
                // With one Esc sent by key(), the first recorded press brings the count from 1 to
                // 0 and a second one sets userEsc.
                if (d->ownEscPending > 0)
                    --d->ownEscPending;
                else
                    d->userEsc = true;
            }
        }
        // Xlib hands over ownership of each record, so it is freed whatever its category.
        XRecordFreeData(rec);
    }

    void drain() {
        if (!watching) return;
        // The round trip makes the server handle the keys already sent; the replies that have
        // arrived are then read without waiting for more.
        XSync(control, False);
        XRecordProcessReplies(data);
    }

    // The watch sees every key of the desktop, so it runs only while a macro plays.
    void watch(bool on) {
        if (!ready || on == watching) return;
        if (on) {
            ownEscPending = 0;
            userEsc = false;
            watching =
                XRecordEnableContextAsync(data, context, &Impl::onRecord, reinterpret_cast<XPointer>(this));
        } else {
            // The request goes through control, and the sync makes sure the server has acted on it
            // before the last replies are read.
            XRecordDisableContext(control, context);
            XSync(control, False);
            XRecordProcessReplies(data);
            watching = false;
        }
    }

    // Prefers a key that gives the keysym without modifiers in the current layout group, so that
    // pressing it alone types the right character. Otherwise Xlib's own lookup decides, and 0
    // means that no key has it.
    KeyCode keycodeFor(KeySym sym) {
        if (!sym) return 0;
        XkbStateRec state{};
        XkbGetState(control, XkbUseCoreKbd, &state);
        int minKc = 0, maxKc = 0;
        XDisplayKeycodes(control, &minKc, &maxKc);
        for (int kc = minKc; kc <= maxKc; ++kc)
            if (XkbKeycodeToKeysym(control, KeyCode(kc), state.group, 0) == sym) return KeyCode(kc);
        return XKeysymToKeycode(control, sym);
    }
};

X11InputPlayer::X11InputPlayer() : d(std::make_unique<Impl>()) {
    // A Wayland desktop does not take input synthesised through XWayland.
    const QByteArray session = qgetenv("XDG_SESSION_TYPE");
    // Each early return leaves ready false; the destructor releases whatever was opened until
    // then.
    if (session == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return;
    d->control = XOpenDisplay(nullptr);
    if (!d->control) return;
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d->control, &ev, &err, &major, &minor) ||
        !XRecordQueryVersion(d->control, &major, &minor))
        return;
    d->data = XOpenDisplay(nullptr);
    if (!d->data) return;
    XRecordRange* range = XRecordAllocRange();
    if (!range) return;
    // Key presses are enough to notice Esc, so releases and pointer events are not requested.
    range->device_events.first = KeyPress;
    range->device_events.last = KeyPress;
    XRecordClientSpec clients = XRecordAllClients;
    d->context = XRecordCreateContext(d->control, 0, &clients, 1, &range, 1);
    XFree(range);
    if (!d->context) return;
    // The context must exist in the server before the data connection, a separate client, refers
    // to it.
    XSync(d->control, False);
    d->escKeycode = XKeysymToKeycode(d->control, XK_Escape);
    d->ready = true;
}

X11InputPlayer::~X11InputPlayer() {
    // The watch is stopped and the context freed while both connections are still open.
    if (d->context) {
        d->watch(false);
        XRecordFreeContext(d->control, d->context);
        XSync(d->control, False);
    }
    if (d->data) XCloseDisplay(d->data);
    if (d->control) XCloseDisplay(d->control);
}

bool X11InputPlayer::available() {
    return d->ready;
}

QSize X11InputPlayer::screenPixels() {
    if (!d->ready) return {};
    const int screen = DefaultScreen(d->control);
    return QSize(DisplayWidth(d->control, screen), DisplayHeight(d->control, screen));
}

unsigned long X11InputPlayer::keysymFor(int vk) {
    // Letters map to the lower-case keysym, which is what an unshifted key gives in keycodeFor():
    // 'C' becomes XK_a + 2, XK_c.
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
    // 0x70 to 0x87 are F1 to F24.
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
    switch (vk) {
    case 0x08:
        return XK_BackSpace;
    case 0x09:
        return XK_Tab;
    case 0x0C:
        return XK_Clear;
    case 0x0D:
        return XK_Return;
    case 0x10:
        return XK_Shift_L;
    case 0x11:
        return XK_Control_L;
    case 0x12:
        return XK_Alt_L;
    case 0x13:
        return XK_Pause;
    case 0x14:
        return XK_Caps_Lock;
    case 0x1B:
        return XK_Escape;
    case 0x20:
        return XK_space;
    case 0x21:
        return XK_Prior;
    case 0x22:
        return XK_Next;
    case 0x23:
        return XK_End;
    case 0x24:
        return XK_Home;
    case 0x25:
        return XK_Left;
    case 0x26:
        return XK_Up;
    case 0x27:
        return XK_Right;
    case 0x28:
        return XK_Down;
    case 0x2C:
        return XK_Print;
    case 0x2D:
        return XK_Insert;
    case 0x2E:
        return XK_Delete;
    case 0x5B:
        return XK_Super_L;
    case 0x5C:
        return XK_Super_R;
    case 0x5D:
        return XK_Menu;
    case 0x6A:
        return XK_KP_Multiply;
    case 0x6B:
        return XK_KP_Add;
    case 0x6D:
        return XK_KP_Subtract;
    case 0x6E:
        return XK_KP_Decimal;
    case 0x6F:
        return XK_KP_Divide;
    case 0x90:
        return XK_Num_Lock;
    case 0x91:
        return XK_Scroll_Lock;
    // 0xA0, 0xA2 and 0xA4 give the same keysyms as 0x10 to 0x12, so the way back from a keysym is
    // ambiguous for these.
    case 0xA0:
        return XK_Shift_L;
    case 0xA1:
        return XK_Shift_R;
    case 0xA2:
        return XK_Control_L;
    case 0xA3:
        return XK_Control_R;
    case 0xA4:
        return XK_Alt_L;
    case 0xA5:
        return XK_Alt_R;
    case 0xBA:
        return XK_semicolon;
    case 0xBB:
        return XK_equal;
    case 0xBC:
        return XK_comma;
    case 0xBD:
        return XK_minus;
    case 0xBE:
        return XK_period;
    case 0xBF:
        return XK_slash;
    case 0xC0:
        return XK_grave;
    case 0xDB:
        return XK_bracketleft;
    case 0xDC:
        return XK_backslash;
    case 0xDD:
        return XK_bracketright;
    case 0xDE:
        return XK_apostrophe;
    default:
        return 0;
    }
}

void X11InputPlayer::key(int vk, bool down) {
    if (!d->ready) return;
    const KeyCode kc = d->keycodeFor(keysymFor(vk));
    if (!kc) return;
    // Counted before it is sent, so the count is there when the recorded copy is read. Releases
    // are not counted because they are not recorded.
    if (down && kc == d->escKeycode) ++d->ownEscPending;
    XTestFakeKeyEvent(d->control, kc, down ? True : False, CurrentTime);
    XFlush(d->control);
}

void X11InputPlayer::moveAbsolute(qint64 x, qint64 y, qint64 fx, qint64 fy) {
    // The factors are divisors below, so zero or negative ones drop the move. An x of 4800 with fx
    // 4 lands on pixel 1200.
    if (!d->ready || fx <= 0 || fy <= 0) return;
    // Undone with the factors that scaled it, so the pointer lands on the recorded pixel.
    XTestFakeMotionEvent(d->control, -1, int(x / fx), int(y / fy), CurrentTime);
    XFlush(d->control);
}

// Each button has a press flag and, at twice its value, a release flag: 2 and 4 left, 8 and 16
// right, 32 and 64 middle. X numbers the middle button 2 and the right one 3. Other values,
// combined flags included, send nothing.
void X11InputPlayer::button(int flag) {
    if (!d->ready) return;
    unsigned int b = 0;
    bool press = false;
    switch (flag) {
    case 2:
        b = 1;
        press = true;
        break;
    case 4:
        b = 1;
        break;
    case 8:
        b = 3;
        press = true;
        break;
    case 16:
        b = 3;
        break;
    case 32:
        b = 2;
        press = true;
        break;
    case 64:
        b = 2;
        break;
    default:
        return;
    }
    XTestFakeButtonEvent(d->control, b, press ? True : False, CurrentTime);
    XFlush(d->control);
}

bool X11InputPlayer::escapePressed() {
    d->drain();
    return d->userEsc;
}

void X11InputPlayer::clearKeyStates() {
    d->watch(true);
    // When the watch was already running, watch(true) changes nothing, so presses still in the
    // stream are read first; otherwise an old Esc would set the latch again after it is cleared.
    d->drain();
    d->userEsc = false;
}

void X11InputPlayer::finish() {
    d->watch(false);
}
