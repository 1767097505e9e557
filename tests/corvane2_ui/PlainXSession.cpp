/*
 * Drives the program under test through the X server as an operator would: keys and clicks go
 * through Xdotool, focus and title-bar closing through xcb, and an application-wide event filter
 * counts the spontaneous key, click and close events that come back, so each action waits until
 * its effect has arrived. FocusAnotherProgram opens a second X connection with its own window to
 * take the focus away; GiveKeys hands the focus back and closes that window. Until runs the event
 * loop while it waits, and Cues runs a queue of condition-and-step pairs from a timer, failing the
 * test when a condition does not come in time.
 */
#include "PlainXSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "ProgramUnderTest.h"
#include "SettledClick.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

xcb_connection_t* XConnection()
{
    // Null off the X platform, and the callers then give up.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    // With no error pointer, a failed request leaves reply null and the atom comes back as NONE.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    // xcb replies are allocated by xcb and freed by the caller.
    std::free(reply);
    return atom;
}

} // namespace

PlainXSession::PlainXSession()
{
    qApp->installEventFilter(this);
}

PlainXSession::~PlainXSession()
{
    CloseOtherProgram();
    if (qApp)
        qApp->removeEventFilter(this);
}

bool PlainXSession::FocusAnotherProgram()
{
    // Any earlier window of the other client goes first, so there is at most one at a time.
    CloseOtherProgram();
    // Its own connection: to the display, another client, as another program is.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, and it must still be disconnected.
    if (xcb_connection_has_error(other)) {
        xcb_disconnect(other);
        return false;
    }
    other_ = other;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    otherWindow_ = xcb_generate_id(other);
    const uint32_t values[] = {screen->white_pixel};
    // A white 200-pixel square at 1300,700 on the root window.
    xcb_create_window(other, XCB_COPY_FROM_PARENT, otherWindow_, screen->root, 1300, 700, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(other, otherWindow_);
    xcb_flush(other);
    // The focus goes only to a window that is viewable.
    const auto viewable = [&] {
        xcb_get_window_attributes_reply_t* reply =
            xcb_get_window_attributes_reply(other, xcb_get_window_attributes(other, otherWindow_), nullptr);
        const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return mapped;
    };
    if (!Until(viewable, 5000))
        return false;
    xcb_set_input_focus(other, XCB_INPUT_FOCUS_PARENT, otherWindow_, XCB_CURRENT_TIME);
    xcb_flush(other);
    // Done once this program has no focus window left, the sign that the focus went to the other
    // client.
    return Until([] { return QGuiApplication::focusWindow() == nullptr; }, 5000);
}

bool PlainXSession::GiveKeys(QWindow* window)
{
    xcb_connection_t* connection = XConnection();
    if (!window || !connection)
        return false;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(window->winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(connection);
    const bool given = Until([&] { return HasKeys(window); }, 5000);
    // Closed whether or not the focus came back, so a failed hand-over leaves no window behind.
    CloseOtherProgram();
    return given;
}

void PlainXSession::CloseOtherProgram()
{
    if (!other_)
        return;
    auto* other = static_cast<xcb_connection_t*>(other_);
    xcb_destroy_window(other, otherWindow_);
    xcb_disconnect(other);
    other_ = nullptr;
    otherWindow_ = 0;
}

bool PlainXSession::Prepare(QString* problem)
{
    xcb_connection_t* connection = XConnection();
    if (!connection) {
        *problem = QStringLiteral("no X connection");
        return false;
    }
    // getmouselocation changes nothing; it only checks that Xdotool runs and reaches the display.
    if (!Xdotool({QStringLiteral("getmouselocation")})) {
        *problem = QStringLiteral("xdotool cannot reach the display");
        return false;
    }
    const uint32_t autoRepeatOff = XCB_AUTO_REPEAT_MODE_OFF;
    // Auto-repeat is turned off for the whole display, so a key held through a slow step does not
    // produce repeats.
    xcb_change_keyboard_control(connection, XCB_KB_AUTO_REPEAT_MODE, &autoRepeatOff);
    xcb_flush(connection);
    return true;
}

bool PlainXSession::eventFilter(QObject* watched, QEvent* event)
{
    // Only events the window system delivers to a window count; events a test posts itself are not
    // spontaneous.
    if (!watched->isWindowType() || !event->spontaneous())
        return false;
    // Releases count whole keys; presses also record their window, for a key whose press closes
    // that window before its release arrives.
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        ++keys_;
    } else if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        ++presses_;
        pressedIn_ = static_cast<QWindow*>(watched);
    }
    else if (event->type() == QEvent::MouseButtonRelease)
        ++clicks_;
    else if (event->type() == QEvent::Close)
        ++closes_;
    // Never consumes an event, so the program sees each one as it would without the filter.
    return false;
}

bool PlainXSession::Type(const QString& keys)
{
    return Xdotool({QStringLiteral("key"), keys});
}

bool PlainXSession::Key(const QString& keys)
{
    const int before = keys_;
    const int pressedBefore = presses_;
    // One key per part: "ctrl+s" has one plus sign, so two releases are awaited.
    const int count = static_cast<int>(keys.count(QLatin1Char('+'))) + 1;
    return Type(keys) && Until([&] {
               // Done when all releases came, or when all presses came and the window they went to
               // is gone or hidden.
               return keys_ >= before + count
                      || (presses_ >= pressedBefore + count && (!pressedIn_ || !pressedIn_->isVisible()));
           });
}

bool PlainXSession::Click(QQuickItem* item, QObject* popup, int button)
{
    // A null item leaves nothing to click, the same as one that never settles.
    const std::optional<QPointF> centre = item ? SettledCentre(item, popup) : std::nullopt;
    if (!centre) {
        qWarning("nothing to click");
        return false;
    }
    // Xdotool takes screen coordinates, so the centre is mapped from the window to global ones.
    const QPoint at = item->window()->mapToGlobal(centre->toPoint());
    const int before = clicks_;
    // Waits until a mouse release reaches the program after Xdotool has returned.
    return Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                QString::number(button)})
           && Until([&] { return clicks_ > before; });
}

bool PlainXSession::TitleBarClose(QWindow* window)
{
    xcb_connection_t* connection = XConnection();
    if (!window || !connection)
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->winId());
    // The message a window manager sends when the title bar's close button is pressed, sent here
    // straight to the window.
    event.type = Atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    const int before = closes_;
    // With no event mask the event goes to the client that made the window, this program.
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    // Done once a spontaneous Close event reaches a window.
    return Until([&] { return closes_ > before; }, 5000);
}

bool PlainXSession::ParkPointer()
{
    // Moves the pointer to a fixed screen point, so it rests at a known place.
    return Xdotool({QStringLiteral("mousemove"), QStringLiteral("1590"), QStringLiteral("990")});
}

bool Until(const std::function<bool()>& condition, int ms)
{
    // False only when the condition is still false at the deadline; it is checked once before any
    // waiting.
    QDeadlineTimer deadline(ms);
    // Wakes the wait for events at least this often.
    QTimer tick;
    tick.start(5);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Runs the program's events, so the condition can change while this waits.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool HasKeys(const QWindow* window)
{
    return window && QGuiApplication::focusWindow() == window;
}

QQuickItem* FindItem(QObject* root, const char* name)
{
    // Searches object children at any depth; the warning names an item that was not found.
    auto* item = root ? root->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    if (!item)
        qWarning("no item named %s", name);
    return item;
}

QQuickWindow* ShownWindow(const QString& objectName, const QString& title)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || !quick->isVisible())
            continue;
        // Matches the object name or the title, whichever is given; an empty one never matches.
        if ((!objectName.isEmpty() && quick->objectName() == objectName)
            || (!title.isEmpty() && quick->title() == title))
            return quick;
    }
    return nullptr;
}

bool RunEnded()
{
    // QCoreApplication::exit ends every running event loop with its code and makes every loop
    // started after it return -1 at once, until the application's exec() runs.
    QEventLoop probe;
    // A zero-time exit with 1 queued on a fresh loop: getting 1 back means no exit was pending.
    QTimer::singleShot(0, &probe, [&] { probe.exit(1); });
    if (probe.exec() == 1)
        return false;
    // The queued exit ends exec() at once, and running exec() once lets later loops run normally
    // again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return true;
}

Cues::Cues()
{
    // Polls every 5 ms while steps are pending.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
}

void Cues::Add(const QString& what, std::function<bool()> condition, std::function<void()> step, int withinMs)
{
    // The step's clock starts at its first poll, so withinMs counts from when it reaches the
    // front.
    steps_.append({what, std::move(condition), std::move(step), withinMs, {}});
    timer_.start();
}

void Cues::Clear()
{
    steps_.clear();
    timer_.stop();
}

QStringList Cues::Pending() const
{
    QStringList what;
    for (const Step& step : steps_)
        what << step.what;
    return what;
}

// Steps run strictly in order: only the front step's condition is checked, and once it holds the
// step is taken off and run.
void Cues::Poll()
{
    // Timers fire in the local loops a step turns too.
    if (busy_)
        return;
    // After any failure the queue is dropped and rescue, when set, is called.
    if (QTest::currentTestFailed()) {
        Clear();
        if (rescue)
            rescue();
        return;
    }
    if (steps_.isEmpty()) {
        timer_.stop();
        return;
    }
    Step& next = steps_.first();
    if (!next.waited.isValid())
        next.waited.start();
    if (!next.condition()) {
        // Past its time the test fails; the next poll sees the failure and clears the queue.
        if (next.waited.elapsed() > next.withinMs)
            QTest::qFail(qPrintable(QStringLiteral("never came: ") + next.what), __FILE__, __LINE__);
        return;
    }
    // Taken off before it runs, so a step that adds or clears cues works on the rest of the queue.
    const Step step = steps_.takeFirst();
    busy_ = true;
    step.run();
    busy_ = false;
}
