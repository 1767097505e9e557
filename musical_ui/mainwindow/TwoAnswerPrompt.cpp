#include "TwoAnswerPrompt.h"

#include "DialogController.h"
#include "InputDialogController.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QVariant>
#include <QWindow>

namespace zarn::qt {

TwoAnswerPrompt::TwoAnswerPrompt(QObject* parent, QQmlEngine* engine, const Texts& texts, const QString& objectName,
                                 bool showNow)
{
    // Owned by this prompt alone, never by the window it stands over: its holder decides when
    // it goes, whichever of the two goes first.
    dialog_ = std::make_unique<InputDialogController>(texts.text.toStdString(), texts.title.toStdString(),
                                                      DialogController::Warning, nullptr, engine, nullptr, false,
                                                      false);
    window_ = dialog_->GetQmlObject();
    if (!window_) {
        answered_ = true;
        return;
    }
    if (auto* window = qobject_cast<QWindow*>(window_.data()))
        window->setTransientParent(qobject_cast<QWindow*>(parent));
    window_->setObjectName(objectName);
    window_->setProperty("confirmationPreamble", texts.preamble);
    window_->setProperty("acceptButtonText", texts.act);
    window_->setProperty("cancelButtonText", texts.keep);
    window_->setProperty("showNegateButton", false);
    window_->setProperty("showInputField", false);
    window_->setProperty("returnAnswer", QStringLiteral("cancel"));
    connect(window_, SIGNAL(accepted()), this, SLOT(OnActed()));
    // Every way out but the acting button keeps things as they are: the keep button, Escape,
    // the title bar's close, and the window's end.
    connect(window_, SIGNAL(cancelled()), this, SLOT(OnKept()));
    connect(window_, SIGNAL(negated()), this, SLOT(OnKept()));
    connect(window_, &QObject::destroyed, this, &TwoAnswerPrompt::OnKept);
    if (showNow)
        window_->setProperty("visible", true);
}

TwoAnswerPrompt::~TwoAnswerPrompt()
{
    if (window_) {
        disconnect(window_, nullptr, this, nullptr);
        window_->setProperty("visible", false);
        window_->deleteLater();
    }
}

QObject* TwoAnswerPrompt::Window() const
{
    return window_;
}

bool TwoAnswerPrompt::IsUp() const
{
    return window_ && !answered_ && window_->property("visible").toBool();
}

bool TwoAnswerPrompt::Ask()
{
    if (!answered_) {
        QEventLoop loop;
        connect(this, &TwoAnswerPrompt::Answered, &loop, &QEventLoop::quit);
        // An application that ends leaves every loop; its answer is the harmless one.
        connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return answered_ && act_;
}

void TwoAnswerPrompt::OnActed()
{
    Answer(true);
}

void TwoAnswerPrompt::OnKept()
{
    Answer(false);
}

void TwoAnswerPrompt::Answer(bool act)
{
    if (answered_)
        return;
    answered_ = true;
    act_ = act;
    emit Answered(act);
}

} // namespace zarn::qt
