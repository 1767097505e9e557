/*
 * Builds the FlatInputWindow prompt from the zarn_ui module, fills in its title, text and type,
 * and passes its accepted() signal to the caller's callback with the window's "value" property as
 * a string. Any load or create failure is printed to standard error and leaves window_ null, so
 * SetProperty, GetQmlObject and accepted() then do nothing or return null.
 */
#include "InputDialogController.h"

#include "DialogController.h"
#include "QmlModuleLoader.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <iostream>

namespace zarn::qt {

InputDialogController::InputDialogController(const std::string& text, const std::string& title, int type,
                                             QObject* parent, QQmlEngine* engine,
                                             std::function<void(std::string)> acceptCallback,
                                             bool showConfirmation, bool showNow)
    : QObject(parent)
{
    QQmlComponent component(engine);
    QmlModuleLoader::LoadFromModule(component, QmlModuleLoader::kZarnUiModule, QStringLiteral("FlatInputWindow"));
    if (component.isError()) {
        for (const QQmlError& e : component.errors())
            std::cerr << e.toString().toStdString() << "\n";
        return;
    }

    // showConfirmation goes in as an initial property so the QML sees it before completion, unlike
    // title, text and type, which are set afterwards.
    window_ = component.createWithInitialProperties({{QStringLiteral("showConfirmation"), showConfirmation}},
                                                     engine->rootContext());
    if (!window_) {
        for (const QQmlError& e : component.errors())
            std::cerr << e.toString().toStdString() << "\n";
        return;
    }
    // The holder decides when the window goes; the QML engine must not collect it first.
    QQmlEngine::setObjectOwnership(window_, QQmlEngine::CppOwnership);

    window_->setProperty("title", QString::fromStdString(title));
    window_->setProperty("text", QString::fromStdString(text));
    window_->setProperty("type", DialogController::TypeName(type));
    connect(window_, SIGNAL(accepted()), this, SLOT(accepted()));
    acceptCallback_ = std::move(acceptCallback);
    // Shown last, so the window first appears with its title and text already set.
    if (showNow)
        window_->setProperty("visible", true);
}

InputDialogController::~InputDialogController()
{
    acceptCallback_ = nullptr;
}

void InputDialogController::SetConfirmationPreamble(const QString& preamble)
{
    SetProperty(QStringLiteral("confirmationPreamble"), preamble);
}

void InputDialogController::SetProperty(const QString& name, const QVariant& value)
{
    if (window_)
        window_->setProperty(name.toUtf8().constData(), value);
}

QObject* InputDialogController::GetQmlObject() const
{
    return window_;
}

void InputDialogController::accepted()
{
    // Covers a window its holder has deleted, and a callback that was passed empty or cleared by
    // the destructor.
    if (!window_ || !acceptCallback_)
        return;
    acceptCallback_(window_->property("value").toString().toStdString());
}

} // namespace zarn::qt
