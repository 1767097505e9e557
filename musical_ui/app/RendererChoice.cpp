#include "RendererChoice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>

namespace zarn::qt {

namespace {

// Where the kernel lists no render device, no driver can reach a GPU: Mesa can then only
// rasterise on the CPU, and asking it would cost a GL context for nothing. Elsewhere (other
// systems, or a device listed) the driver is asked.
bool HasGpuDevice()
{
#if defined(Q_OS_LINUX)
    const QDir dri(QStringLiteral("/dev/dri"));
    return !dri.entryList({QStringLiteral("renderD*"), QStringLiteral("card*")}, QDir::System).isEmpty();
#else
    return true;
#endif
}

} // namespace

QString RendererChoice::ProbeGlRenderer(double& elapsedMs)
{
    QElapsedTimer timer;
    timer.start();
    QString name;
    {
        QOpenGLContext context;
        if (context.create()) {
            QOffscreenSurface surface;
            surface.setFormat(context.format());
            surface.create();
            if (surface.isValid() && context.makeCurrent(&surface)) {
                const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
                name = text ? QString::fromUtf8(text) : QString();
                context.doneCurrent();
            }
        }
    }
    elapsedMs = timer.nsecsElapsed() / 1e6;
    return name;
}

bool RendererChoice::IsSoftwareRasterizer(const QString& glRenderer)
{
    static const QStringList kSoftware = {
        QStringLiteral("llvmpipe"), QStringLiteral("softpipe"), QStringLiteral("swrast"),
        QStringLiteral("software rasterizer"), QStringLiteral("swiftshader"),
        QStringLiteral("microsoft basic render driver"), QStringLiteral("apple software renderer"),
    };
    for (const QString& name : kSoftware)
        if (glRenderer.contains(name, Qt::CaseInsensitive))
            return true;
    return false;
}

const char* RendererChoice::Name(Renderer renderer)
{
    switch (renderer) {
    case Renderer::Software:
        return "the software renderer";
    case Renderer::OpenGL:
        return "OpenGL";
    case Renderer::QtDecides:
        break;
    }
    return "the renderer Qt chooses";
}

RendererChoice::Decision RendererChoice::FromDriver(const QString& glRenderer, double probeMs)
{
    if (glRenderer.isEmpty())
        return {Renderer::Software, QStringLiteral("no OpenGL context could be made"), glRenderer, probeMs};
    if (IsSoftwareRasterizer(glRenderer))
        return {Renderer::Software, QStringLiteral("OpenGL rasterises on the CPU"), glRenderer, probeMs};
    return {Renderer::OpenGL, QStringLiteral("OpenGL has a GPU"), glRenderer, probeMs};
}

void RendererChoice::PrepareDisplay()
{
    // A frame of the software renderer while a show plays repaints a playhead's column or a
    // digit: a few kilobytes. Through shared memory the X server answers every flush with a
    // completion event, which wakes the X reader and the GUI thread, and the next paint waits
    // for it: a round trip and two wake-ups a frame, 35 frames a second. Sent in the request
    // the same pixels cost less on both sides; a whole-window repaint (a song loaded) is one
    // copy of the window through the socket. Windows that OpenGL draws have no backing store,
    // so this changes nothing for them.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // A window that needs a new frame asks its platform window for an update, which Qt grants
    // from a timer 5 ms later to gather what else changes meanwhile: while a show plays the
    // engine's notice that moved the playhead woke the GUI thread, then the timer woke it
    // again for the frame. Granted at once, the frame is drawn in the same wake-up, after the
    // notices already queued, which is all the gathering there is to do.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
}

RendererChoice::Decision RendererChoice::Apply()
{
    const QString asked = qEnvironmentVariable("CORVANE_QUICK_BACKEND");
    const QString known = asked.trimmed().toLower();
    if (!asked.isEmpty() && known != QStringLiteral("software") && known != QStringLiteral("opengl"))
        qWarning("CORVANE_QUICK_BACKEND=%s is neither software nor opengl: the renderer is chosen as without it",
                 qPrintable(asked));
    const Decision decision =
        Decide(asked, qEnvironmentVariable("QT_QUICK_BACKEND"), qEnvironmentVariable("QSG_RHI_BACKEND"),
               HasGpuDevice(), [](double& elapsedMs) { return ProbeGlRenderer(elapsedMs); });
    if (decision.renderer == Renderer::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    else if (decision.renderer == Renderer::OpenGL)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);

    QString line = QStringLiteral("Qt Quick renders with %1 (%2").arg(QString::fromLatin1(Name(decision.renderer)), decision.reason);
    if (!decision.glRenderer.isEmpty())
        line += QStringLiteral(": %1").arg(decision.glRenderer);
    if (decision.probeMs > 0)
        line += QStringLiteral("; asking the driver took %1 ms").arg(decision.probeMs, 0, 'f', 1);
    line += QLatin1Char(')');
    qInfo("%s", qPrintable(line));
    return decision;
}

} // namespace zarn::qt
