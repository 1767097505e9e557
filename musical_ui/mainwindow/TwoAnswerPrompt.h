#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QQmlEngine;

namespace zarn::qt {

class InputDialogController;

// A question of the main window with two answers (FlatInputWindow): one that acts and one
// that leaves everything as it is. The harmless answer is also what Return, Enter, Escape and
// the title bar's close give, so a prompt closed without a choice never throws work away: these
// questions may come unasked (at the end of a wait on the server) while the operator is typing
// into another window, and only the acting answer's own button acts.
// GUI thread only.
class TwoAnswerPrompt : public QObject
{
    Q_OBJECT

public:
    struct Texts
    {
        QString title;
        QString preamble;
        QString text;
        QString act;
        QString keep;
    };

    // Makes the prompt over `parent` (the main window, its transient parent only), named
    // `objectName` for the tests, and shows it unless `showNow` is false (its holder shows
    // Window() when the time is right).
    TwoAnswerPrompt(QObject* parent, QQmlEngine* engine, const Texts& texts, const QString& objectName,
                    bool showNow = true);
    ~TwoAnswerPrompt() override;

    // Null when the window could not be made; then the prompt counts as answered harmlessly.
    QObject* Window() const;
    bool IsUp() const;

    // Turns the event loop until an answer (or the window's end, or the application's);
    // true for the answer that acts. The caller keeps what it uses alive meanwhile.
    bool Ask();

signals:
    // Once, for the first answer.
    void Answered(bool act);

private slots:
    void OnActed();
    void OnKept();

private:
    void Answer(bool act);

    std::unique_ptr<InputDialogController> dialog_;
    QPointer<QObject> window_;
    bool answered_ = false;
    bool act_ = false;
};

} // namespace zarn::qt
