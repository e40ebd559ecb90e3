/*
 * Talks to the X server and the window manager about single windows: their start state, whether
 * they are iconified, activation and window type. Requests go out on Qt's own connection, which
 * keeps them in order with what Qt sends for the same window; only the server's time is fetched
 * over a separate, short-lived one. When the program does not run on X11, or was built without
 * xcb, the calls do nothing or return a fixed answer.
 */
#include "x11window.h"

#include <QGuiApplication>
#include <QWindow>

#if defined(KIVO_HAVE_XCB) && QT_CONFIG(xcb)
// Needs both the build's xcb switch and a Qt with its xcb feature; otherwise the empty definitions
// at the end are compiled.
#define KIVO_X11 1
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace kivo {

#ifdef KIVO_X11
namespace {

// libxcb allocates replies with malloc(), so they go back through free() and not delete.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t *connection()
{
    if (!qGuiApp)
        return nullptr;
    // Null on other platforms, Wayland for one. The connection belongs to Qt and must not be
    // closed here.
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 0 asks the server to create a name it does not know yet. Each call waits for an answer
    // from the server.
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    return tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The server's time now: the time stamp of a property change, seen on a
// connection of its own so that the event does not go through Qt's queue.
xcb_timestamp_t serverTimeNow()
{
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    xcb_timestamp_t now = XCB_CURRENT_TIME;
    // xcb_connect() returns an object even when it fails, so the error is asked for separately and
    // the disconnect below runs in either case.
    if (!xcb_connection_has_error(c)) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem > 0) {
            const xcb_window_t probe = xcb_generate_id(c);
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            // A window that is never mapped, made only to carry the property. Its event mask is
            // set at creation, so the change that follows is sure to be reported.
            xcb_create_window(c, 0, probe, screens.data->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
            // Appending nothing leaves the property's content alone but still makes the server
            // send a stamped notification.
            xcb_change_property(c, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
            xcb_flush(c);
            // Blocks until the notification arrives; a broken connection returns null and ends the
            // loop, which leaves XCB_CURRENT_TIME as the result.
            while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
                // The top bit only marks events sent by another client, so it is masked off before
                // the comparison.
                const bool stamped = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
                if (stamped)
                    now = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
                std::free(event);
                if (stamped)
                    break;
            }
            xcb_destroy_window(c, probe);
        }
    }
    xcb_disconnect(c);
    return now;
}

void sendActivation(xcb_connection_t *c, xcb_window_t window, xcb_timestamp_t time)
{
    const xcb_window_t root = rootOf(c, window);
    const xcb_atom_t activeWindow = atom(c, "_NET_ACTIVE_WINDOW");
    if (root == XCB_WINDOW_NONE || activeWindow == XCB_ATOM_NONE)
        return;
    // The window that is active now, as the request names it.
    xcb_window_t current = XCB_WINDOW_NONE;
    const Reply<xcb_get_property_reply_t> active(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // The length is in bytes. A missing or empty property leaves no window named as the active
    // one.
    if (active && xcb_get_property_value_length(active.get()) >= int(sizeof(xcb_window_t)))
        current = *static_cast<const xcb_window_t *>(xcb_get_property_value(active.get()));

    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = activeWindow;
    message.data.data32[0] = 1; // from an application
    message.data.data32[1] = time;
    message.data.data32[2] = current == window ? uint32_t(XCB_WINDOW_NONE) : current;
    // Goes to the root window with the two substructure masks, because that is where a window
    // manager listens for such requests.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

} // namespace

bool X11Window::isActive()
{
    return connection() != nullptr;
}

void X11Window::setNormalStartState(QWindow *window)
{
    xcb_connection_t *c = connection();
    // Asks for the native window first, as winId() would otherwise create one.
    if (!c || !window || !window->handle())
        return;
    const auto id = xcb_window_t(window->winId());
    // WM_HINTS: flags, input, initial state, icon pixmap, icon window, icon x
    // and y, icon mask, window group.
    constexpr uint32_t StateHint = 1u << 1;
    constexpr uint32_t NormalState = 1;
    uint32_t hints[9] = {};
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr));
    if (reply && reply->format == 32) {
        // Never copies more than the nine fields; those a shorter or missing property lacks stay
        // 0.
        const int length = std::min(xcb_get_property_value_length(reply.get()), int(sizeof hints));
        std::memcpy(hints, xcb_get_property_value(reply.get()), size_t(std::max(0, length)));
    }
    if ((hints[0] & StateHint) && hints[2] == NormalState)
        return;
    // The state field counts only with its flag set. Flags of 1, input alone, become 3, and the
    // other fields are written back as they were read.
    hints[0] |= StateHint;
    hints[2] = NormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
    xcb_flush(c);
}

bool X11Window::isIconic(QWindow *window)
{
    xcb_connection_t *c = connection();
    // With nothing to ask, the answer is true, the same as in a build without xcb.
    if (!c || !window || !window->handle())
        return true;
    constexpr uint32_t IconicState = 3;
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, xcb_window_t(window->winId()), wmState, wmState, 0, 2),
                               nullptr));
    // A window without the property, as before a window manager has taken it in, is not iconic.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < int(sizeof(uint32_t)))
        return false;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get())) == IconicState;
}

void X11Window::requestActivation(QWindow *window)
{
    xcb_connection_t *c = connection();
    if (!c || !window || !window->handle())
        return;
    // Sent after the map of a window just shown, on the same connection: the
    // window manager takes the window in before it reads the request.
    sendActivation(c, xcb_window_t(window->winId()), serverTimeNow());
}

void X11Window::setWindowTypes(QWindow *window, const QByteArrayList &types)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    // No check for a native window here: winId() creates it if needed, so the types can be set
    // before the window is first shown.
    const auto id = xcb_window_t(window->winId());
    QList<xcb_atom_t> atoms;
    // The order is kept, since a window manager takes the first type in the list that it knows.
    for (const QByteArray &type : types)
        atoms.append(atom(c, type.constData()));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        uint32_t(atoms.size()), atoms.constData());
    xcb_flush(c);
}

#else

bool X11Window::isActive()
{
    return false;
}

void X11Window::setNormalStartState(QWindow *)
{
}

bool X11Window::isIconic(QWindow *)
{
    // Agrees with the xcb build's answer when there is no X11 connection, so callers see no
    // difference between the two.
    return true;
}

void X11Window::requestActivation(QWindow *)
{
}

void X11Window::setWindowTypes(QWindow *, const QByteArrayList &)
{
}

#endif

} // namespace kivo
