#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <vector>

namespace zarn::qt {

// The windows that a wait on the server raised: its outcome (the message it ends with) and its
// questions (the close while waiting, the edits before a load, a share over a newer version).
// They are modal and may come unasked while the show plays, so the main window lets the
// transport's keys through them (ResponsiveMenu's transportOverWindows) for as long as any of
// them is up. GUI thread only.
class WaitWindows : public QObject
{
    Q_OBJECT

public:
    // Watched until it is hidden (after it was shown) or destroyed; it may be added before it
    // is shown. A window that is not a QWindow is ignored.
    void Add(QObject* window);
    bool AnyUp() const;

signals:
    // Whenever AnyUp changes.
    void AnyUpChanged(bool up);

private:
    void Update();

    struct Watched
    {
        QPointer<QWindow> window;
        bool shown = false;
    };
    std::vector<Watched> windows_;
    bool up_ = false;
};

} // namespace zarn::qt
