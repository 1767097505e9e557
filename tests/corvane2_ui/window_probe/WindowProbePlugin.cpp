// A plugin the program loads only when the environment names it (QT_PLUGIN_PATH pointing
// at its folder, QT_QPA_GENERIC_PLUGINS=corvanewindowprobe). Inside the real program it
// reports each window the operator would see, and does what the test asks on standard
// input, so a test can drive the shipped executable without any hook in it.
//
// Reports, one line each on standard output, fields split by tabs (tabs and line breaks
// inside a field written as \t and \n):
//   probe  dialog  <title>  <text>                      a message dialog
//   probe  prompt  <title>  <text>  <buttons, "|"-split> a question with answers
//   probe  main    <song title>                          the main window with a show loaded
//   probe  window  <title>                               any other window
// A window is reported again when what it shows changes.
// Commands, one a line on standard input:
//   click  <window title>  <objectName>   clicks the item in that visible window
//   close  <window title>                 closes that visible window as its title bar would
//   measure  <window title>  <objectName> reports, before its answer, that window's size, the
//                                         room its screen gives windows, and where the item
//                                         lies in the window:
//     probe  measure  <title>  <width>x<height>  <screen width>x<screen height>  <x>,<y>,<w>,<h>
//   invoke  <window title>  <objectName>  <method>   calls that method (or emits that signal,
//                                         as a menu entry does) of the object in that window
//   answer                                answers the newest message dialog on screen as the
//                                         operator would read it: its acknowledgement ticked
//                                         where it asks for one, then OK; fails when the
//                                         message stays up, and is answered "probe none answer"
//                                         when no message is up
// where the main window is called "main".
// Each is answered with "probe done <command>" or "probe failed <command>" (or, for answer,
// "probe none answer").
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

QString Field(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\t'), QLatin1String("\\t"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

QString Title(QWindow* window)
{
    // The message windows carry their heading in "title"; the others their window title.
    const QVariant title = window->property("title");
    return title.isValid() ? title.toString() : window->title();
}

QString Describe(QWindow* window)
{
    if (window->property("songTitle").isValid()) {
        const QString song = window->property("songTitle").toString();
        return song.isEmpty() ? QString() : QStringLiteral("main\t") + Field(song);
    }
    if (window->property("acceptButtonText").isValid()) {
        QStringList buttons{window->property("cancelButtonText").toString(),
                            window->property("acceptButtonText").toString()};
        if (window->property("showNegateButton").toBool())
            buttons << window->property("negateButtonText").toString();
        return QStringLiteral("prompt\t") + Field(Title(window)) + QLatin1Char('\t') +
               Field(window->property("text").toString()) + QLatin1Char('\t') + Field(buttons.join(QLatin1Char('|')));
    }
    if (window->property("okEnabled").isValid()) {
        return QStringLiteral("dialog\t") + Field(Title(window)) + QLatin1Char('\t') +
               Field(window->property("text").toString());
    }
    return QStringLiteral("window\t") + Field(Title(window));
}

void Print(const QString& line)
{
    std::fprintf(stdout, "probe\t%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QWindow* VisibleWindowTitled(const QString& title)
{
    const bool main = title == QLatin1String("main");
    const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
    // The newest first: a dialog of the same heading shown again replaces the old one.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (!(*it)->isVisible())
            continue;
        if (main ? (*it)->property("songTitle").isValid() : Title(*it) == title)
            return *it;
    }
    return nullptr;
}

class WindowProbe : public QObject
{
public:
    WindowProbe()
    {
        connect(&scan_, &QTimer::timeout, this, &WindowProbe::Scan);
        scan_.start(20);
        input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input_, &QSocketNotifier::activated, this, &WindowProbe::ReadInput);
    }

private:
    void Scan()
    {
        QHash<QWindow*, QString> shown;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (!window->isVisible())
                continue;
            const QString line = Describe(window);
            if (line.isEmpty())
                continue;
            shown.insert(window, line);
            if (reported_.value(window) != line)
                Print(line);
        }
        reported_ = shown;
    }

    void ReadInput()
    {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input_->setEnabled(false);
            return;
        }
        pending_.append(buffer, static_cast<qsizetype>(got));
        qsizetype end = 0;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString command = QString::fromUtf8(pending_.left(end));
            pending_.remove(0, end + 1);
            // Commands act from the event loop, as the operator's input would.
            QTimer::singleShot(0, this, [command] {
                const char* outcome = "failed\t";
                switch (Run(command)) {
                case Outcome::Done: outcome = "done\t"; break;
                case Outcome::Failed: break;
                case Outcome::Nothing: outcome = "none\t"; break;
                }
                Print(outcome + command);
            });
        }
    }

    // The item named `name` in `window` clicked in its middle; false when it is not there to
    // click.
    static bool Click(QQuickWindow* window, const QString& name)
    {
        auto* item = window ? window->findChild<QQuickItem*>(name) : nullptr;
        if (!item || !item->isVisible() || !item->isEnabled())
            return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }

    enum class Outcome
    {
        Done,
        Failed,
        // Nothing to act on (answer: no message up).
        Nothing,
    };

    // A message answered: OK pressed, and the window gone with it.
    static Outcome Answer()
    {
        const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            auto* window = qobject_cast<QQuickWindow*>(*it);
            if (!window || !window->isVisible() || !window->property("okEnabled").isValid())
                continue;
            if (!window->property("okEnabled").toBool())
                Click(window, QStringLiteral("acknowledgeBox"));
            // A click the window did not take (OK off, another window over it) leaves it up.
            const bool clicked = Click(window, QStringLiteral("okButton"));
            return clicked && !window->isVisible() ? Outcome::Done : Outcome::Failed;
        }
        return Outcome::Nothing;
    }

    static Outcome Run(const QString& command)
    {
        if (command == QLatin1String("answer"))
            return Answer();
        return Act(command) ? Outcome::Done : Outcome::Failed;
    }

    static bool Act(const QString& command)
    {
        const QStringList parts = command.split(QLatin1Char('\t'));
        if (parts.size() == 3 && parts[0] == QLatin1String("click"))
            return Click(qobject_cast<QQuickWindow*>(VisibleWindowTitled(parts[1])), parts[2]);
        if (parts.size() == 3 && parts[0] == QLatin1String("measure")) {
            auto* window = qobject_cast<QQuickWindow*>(VisibleWindowTitled(parts[1]));
            auto* item = window ? window->findChild<QQuickItem*>(parts[2]) : nullptr;
            if (!item || !window->screen())
                return false;
            const QRect room = window->screen()->availableGeometry();
            const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            Print(QStringLiteral("measure\t%1\t%2x%3\t%4x%5\t%6,%7,%8,%9")
                      .arg(Field(parts[1]))
                      .arg(window->width())
                      .arg(window->height())
                      .arg(room.width())
                      .arg(room.height())
                      .arg(at.x())
                      .arg(at.y())
                      .arg(at.width())
                      .arg(at.height()));
            return true;
        }
        if (parts.size() == 4 && parts[0] == QLatin1String("invoke")) {
            QWindow* window = VisibleWindowTitled(parts[1]);
            QObject* object = window ? window->findChild<QObject*>(parts[2]) : nullptr;
            return object && QMetaObject::invokeMethod(object, parts[3].toUtf8().constData());
        }
        if (parts.size() == 2 && parts[0] == QLatin1String("close")) {
            QWindow* window = VisibleWindowTitled(parts[1]);
            return window && window->close();
        }
        return false;
    }

    QTimer scan_;
    QSocketNotifier* input_ = nullptr;
    QByteArray pending_;
    QHash<QWindow*, QString> reported_;
};

} // namespace

class WindowProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window_probe.json")

public:
    QObject* create(const QString&, const QString&) override { return new WindowProbe; }
};

#include "WindowProbePlugin.moc"
