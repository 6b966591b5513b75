#include "platform/ui/X11InputRecorder.h"

#include "platform/ui/X11InputPlayer.h"

#include <QHash>
#include <QSocketNotifier>
#include <QtGlobal>

// The X11 headers come last: their macros clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace {

int g_xErrors = 0;
int countXError(Display*, XErrorEvent*) {
    ++g_xErrors;
    return 0;
}

} // namespace

struct X11InputRecorder::Impl {
    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void(const RecordedInput&)> onEvent;
    bool recording = false;
    int reading = 0;
    // Virtual keys by keycode, taken at the start in the keyboard's current group.
    QHash<int, int> vkByKeycode;
    QList<KeyCode> altKeycodes;
    bool altDown = false;
    QList<QPair<KeyCode, unsigned>> grabs;

    static void onRecord(XPointer self, XRecordInterceptData* rec) {
        auto* d = reinterpret_cast<Impl*>(self);
        if (d->recording && rec->category == XRecordFromServer && rec->data_len > 0) d->deliver(rec);
        XRecordFreeData(rec);
    }

    void deliver(const XRecordInterceptData* rec) {
        const auto* e = reinterpret_cast<const xEvent*>(rec->data);
        const int type = e->u.u.type & 0x7f;
        const int detail = e->u.u.detail;
        RecordedInput in;
        in.timeMs = quint32(e->u.keyButtonPointer.time);
        const int x = e->u.keyButtonPointer.rootX;
        const int y = e->u.keyButtonPointer.rootY;
        switch (type) {
        case KeyPress:
        case KeyRelease: {
            const bool press = type == KeyPress;
            const bool isAlt = altKeycodes.contains(KeyCode(detail));
            // The Alt key itself counts as held on its press and on its release.
            const bool withAlt = altDown || isAlt;
            if (isAlt) altDown = press;
            in.message = withAlt ? (press ? 260 : 261) : (press ? 256 : 257);
            in.paramL = vkByKeycode.value(detail) | ((detail - 8) << 8);
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            const bool press = type == ButtonPress;
            in.paramL = x;
            in.paramH = y;
            if (detail == 1)
                in.message = press ? 513 : 514;
            else if (detail == 2)
                in.message = press ? 519 : 520;
            else if (detail == 3)
                in.message = press ? 516 : 517;
            else if (detail >= 4 && detail <= 7 && press)
                in.message = 522;
            else
                return;
            break;
        }
        case MotionNotify:
            in.message = 512;
            in.paramL = x;
            in.paramH = y;
            break;
        default:
            return;
        }
        if (onEvent) onEvent(in);
    }

    void readReplies() {
        ++reading;
        XRecordProcessReplies(data);
        // The grabbed keys also arrive on the control connection; nobody wants them there.
        while (control && XPending(control)) {
            XEvent ev;
            XNextEvent(control, &ev);
        }
        --reading;
        if (!recording && reading == 0) close();
    }

    void takeKeyboard() {
        XkbStateRec state{};
        XkbGetState(control, XkbUseCoreKbd, &state);
        int minKc = 0, maxKc = 0;
        XDisplayKeycodes(control, &minKc, &maxKc);
        for (int kc = minKc; kc <= maxKc; ++kc) {
            const KeySym sym = XkbKeycodeToKeysym(control, KeyCode(kc), state.group, 0);
            int vk = X11InputRecorder::virtualKeyFor(sym);
            // A layout without Latin letters (Cyrillic, Greek): the key's letter in the first layout.
            if (!vk) vk = X11InputRecorder::virtualKeyFor(XkbKeycodeToKeysym(control, KeyCode(kc), 0, 0));
            if (vk) vkByKeycode.insert(kc, vk);
            if (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R)
                altKeycodes << KeyCode(kc);
        }
    }

    // The modifier bit that Alt sets; Mod1 on nearly every layout.
    unsigned altMask() {
        unsigned mask = 0;
        if (XModifierKeymap* map = XGetModifierMapping(control)) {
            for (int mod = 0; mod < 8; ++mod)
                for (int i = 0; i < map->max_keypermod; ++i) {
                    const KeyCode kc = map->modifiermap[mod * map->max_keypermod + i];
                    if (kc && altKeycodes.contains(kc)) mask |= 1u << mod;
                }
            XFreeModifiermap(map);
        }
        return mask ? mask : Mod1Mask;
    }

    // Esc and both Super keys under every modifier state without Alt, so that Caps Lock or
    // Num Lock do not let them through. A key another program holds already is left to it.
    void grabEndingKeys() {
        const Window root = DefaultRootWindow(control);
        const unsigned alt = altMask();
        XSync(control, False);
        g_xErrors = 0;
        XErrorHandler previous = XSetErrorHandler(countXError);
        for (KeySym sym : {KeySym(XK_Escape), KeySym(XK_Super_L), KeySym(XK_Super_R)}) {
            const KeyCode kc = XKeysymToKeycode(control, sym);
            if (!kc) continue;
            for (unsigned mods = 0; mods < 256; ++mods) {
                if (mods & alt) continue;
                XGrabKey(control, kc, mods, root, False, GrabModeAsync, GrabModeAsync);
                grabs << qMakePair(kc, mods);
            }
        }
        XSync(control, False);
        XSetErrorHandler(previous);
    }

    void ungrab() {
        if (!control) return;
        const Window root = DefaultRootWindow(control);
        XSync(control, False);
        XErrorHandler previous = XSetErrorHandler(countXError);
        for (const auto& [kc, mods] : grabs)
            XUngrabKey(control, kc, mods, root);
        XSync(control, False);
        XSetErrorHandler(previous);
        grabs.clear();
    }

    void close() {
        // Possibly inside the notifier's own signal: it goes once that has returned.
        if (notifier) {
            notifier->setEnabled(false);
            notifier.release()->deleteLater();
        }
        if (context) {
            XRecordFreeContext(control, context);
            context = 0;
        }
        ungrab();
        if (data) XCloseDisplay(data);
        if (control) XCloseDisplay(control);
        data = control = nullptr;
        vkByKeycode.clear();
        altKeycodes.clear();
        onEvent = nullptr;
    }
};

X11InputRecorder::X11InputRecorder() : d(std::make_unique<Impl>()) {}

X11InputRecorder::~X11InputRecorder() {
    stop();
}

int X11InputRecorder::virtualKeyFor(unsigned long keysym) {
    if (!keysym) return 0;
    // The lowest code wins: Shift_L is VK_SHIFT, not VK_LSHIFT, as the player sends it back.
    for (int vk = 1; vk <= 255; ++vk)
        if (X11InputPlayer::keysymFor(vk) == keysym) return vk;
    return 0;
}

bool X11InputRecorder::start(std::function<void(const RecordedInput&)> onEvent, QString* why) {
    auto fail = [&](const char* reason) {
        d->close();
        if (why) *why = QString::fromLatin1(reason);
        return false;
    };
    if (d->control) {
        // The running recording stays as it is.
        if (why) *why = QStringLiteral("a recording is running already");
        return false;
    }
    // XWayland sees only what goes to X programs: the desktop's own keys would be missed.
    if (qgetenv("XDG_SESSION_TYPE") == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return fail("a Wayland session does not let a program record input");
    d->control = XOpenDisplay(nullptr);
    if (!d->control) return fail("no X display");
    int major = 0, minor = 0;
    if (!XRecordQueryVersion(d->control, &major, &minor)) return fail("the X server has no RECORD extension");
    d->data = XOpenDisplay(nullptr);
    if (!d->data) return fail("no second connection to the X display");
    XRecordRange* range = XRecordAllocRange();
    if (!range) return fail("no memory for the recording");
    range->device_events.first = KeyPress;
    range->device_events.last = MotionNotify;
    XRecordClientSpec clients = XRecordAllClients;
    // Xlib's own handler would end the program on a refusal.
    g_xErrors = 0;
    XErrorHandler previous = XSetErrorHandler(countXError);
    d->context = XRecordCreateContext(d->control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(d->control, False);
    XSetErrorHandler(previous);
    if (g_xErrors) d->context = 0;
    if (!d->context) return fail("the X server refused a recording context");
    d->takeKeyboard();
    d->altDown = false;
    d->grabEndingKeys();
    XSync(d->control, False);
    d->onEvent = std::move(onEvent);
    d->recording = true;
    if (!XRecordEnableContextAsync(d->data, d->context, &Impl::onRecord,
                                   reinterpret_cast<XPointer>(d.get()))) {
        d->recording = false;
        return fail("the X server did not start the recording");
    }
    d->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d->data), QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated,
                     [impl = d.get()] { impl->readReplies(); });
    // Replies read along with the enabling sit in Xlib's buffer, where the notifier never sees them.
    d->readReplies();
    return true;
}

void X11InputRecorder::stop() {
    if (!d->control) return;
    if (d->recording) {
        d->recording = false;
        XRecordDisableContext(d->control, d->context);
        XSync(d->control, False);
    }
    // Called from inside an event it delivered: the connections close once that returns.
    if (d->reading == 0) d->close();
}

QSize X11InputRecorder::screenPixels() {
    Display* display = d->control ? d->control : XOpenDisplay(nullptr);
    if (!display) return {};
    const int screen = DefaultScreen(display);
    const QSize size(DisplayWidth(display, screen), DisplayHeight(display, screen));
    if (display != d->control) XCloseDisplay(display);
    return size;
}
