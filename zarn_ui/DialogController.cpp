/*
 * Builds one message dialog from a QML window and ties its "do not show again" box to a settings
 * flag. The constructor runs in a fixed order: the base loads the window, then it is attached to a
 * parent QWindow and given its type text. Next comes the flag check, which can stop early and
 * leave the window hidden. Last come the optional properties and either showing now or waiting for
 * the holder. Unshown and onCheckboxConfirmed read the state the constructor leaves behind.
 */
#include "DialogController.h"

#include "AppSettings.h"

#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>

namespace zarn::qt {

namespace {

const QUrl kDialogUrl(QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/zarn_ui/qml/FlatDialogWindow.qml"));

QVariantMap InitialTexts(const std::string& text, const std::string& title)
{
    return {{QStringLiteral("title"), QString::fromStdString(title)},
            {QStringLiteral("text"), QString::fromStdString(text)}};
}

} // namespace

// Passes no settings and an empty key, so this dialog is never tied to a flag; its checkbox label
// is "Acknowledge".
DialogController::DialogController(const std::string& text, const std::string& title, int type,
                                   QObject* parent, QQmlEngine* engine, Shown shown)
    : DialogController(text, title, type, parent, engine, nullptr, false, std::string(), false, false, false,
                       "Acknowledge", shown)
{
}

DialogController::DialogController(const std::string& text, const std::string& title, int type,
                                   QObject* parent, QQmlEngine* engine, std::shared_ptr<AppSettings> settings,
                                   bool showCheckbox, const std::string& neverShowKey, bool makeNeverShowSecret,
                                   bool largerWindow, bool acknowledgeCheckbox,
                                   const std::string& okCheckboxString, Shown shown)
    : QmlController(engine, kDialogUrl, qobject_cast<QQuickItem*>(parent), true, InitialTexts(text, title))
    , settings_(std::move(settings))
    , neverShowKey_(QString::fromStdString(neverShowKey))
{
    QObject* window = GetQmlObject();
    if (!window)
        return; // the base has reported why

    // The main window is a window, not an item: the dialog belongs to it and stays above it.
    if (auto* parentWindow = qobject_cast<QWindow*>(parent)) {
        // QObject::setParent is named explicitly so that only ownership changes;
        // QWindow::setParent would embed the dialog inside the main window as a child window.
        window->QObject::setParent(parentWindow);
        if (auto* dialogWindow = qobject_cast<QWindow*>(window))
            dialogWindow->setTransientParent(parentWindow);
    }

    window->setProperty("type", TypeName(type));

    // A notice whose box only shows on the reveal key is tied to its flag like one with a
    // visible box: otherwise ticking the revealed box would do nothing at all.
    const bool tiedToFlag = settings_ && !neverShowKey_.isEmpty() && (showCheckbox || makeNeverShowSecret);
    if (tiedToFlag) {
        connect(window, SIGNAL(checkboxConfirmed()), this, SLOT(onCheckboxConfirmed()));
        // A flag already turned off returns before SetVisible and before awaitsHolder_ is set, so
        // the dialog stays hidden and Unshown reports false.
        if (!settings_->GetShowDialog(neverShowKey_))
            return;
    }
    if (showCheckbox)
        window->setProperty("showCheckbox", true);
    if (acknowledgeCheckbox)
        window->setProperty("acknowledgeCheckbox", true);
    // Set even when empty, unlike the flags above, which are only ever switched on.
    window->setProperty("okCheckboxString", QString::fromStdString(okCheckboxString));
    if (largerWindow)
        window->setProperty("largerWindow", true);
    if (makeNeverShowSecret)
        window->setProperty("makeNeverShowSecret", true);

    if (shown == Shown::Now) {
        SetVisible(true);
        return;
    }
    // Cleared the first time the window becomes visible, whoever shows it.
    awaitsHolder_ = true;
    if (auto* dialogWindow = qobject_cast<QWindow*>(window)) {
        connect(dialogWindow, &QWindow::visibleChanged, this, [this](bool visible) {
            if (visible)
                awaitsHolder_ = false;
        });
    }
}

DialogController::~DialogController()
{
    settings_.reset();
}

bool DialogController::Unshown() const
{
    // False as well when the QML window failed to load.
    return awaitsHolder_ && GetQmlObject();
}

QString DialogController::TypeName(int type)
{
    // For example, TypeName(2) and TypeName(7) both give "info".
    switch (type) {
    case Error:
        return QStringLiteral("error");
    case Warning:
        return QStringLiteral("warning");
    default:
        return QStringLiteral("info");
    }
}

void DialogController::onCheckboxConfirmed()
{
    // The connection exists only for tied dialogs; this repeats their settings and key check.
    if (settings_ && !neverShowKey_.isEmpty())
        settings_->SetShowDialog(neverShowKey_, false);
}

} // namespace zarn::qt
