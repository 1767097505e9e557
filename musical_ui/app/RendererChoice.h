#pragma once

#include <QString>

namespace zarn::qt {

// Chooses the renderer of Qt Quick's windows once at start, before the first window: where the
// OpenGL driver renders on the CPU (Mesa's llvmpipe, softpipe, swrast, a "Software Rasterizer":
// laptops without a GPU, virtual machines, remote displays) Qt Quick's own software renderer
// draws the same screens for a fraction of the CPU, since it repaints only what changed; with
// a real GPU, OpenGL. docs/rendering.md has the figures.
//
// The user's word comes first: QT_QUICK_BACKEND (or QSG_RHI_BACKEND) set leaves the choice to
// Qt; CORVANE_QUICK_BACKEND=software or =opengl chooses without looking at the driver.
class RendererChoice
{
public:
    enum class Renderer { Software, OpenGL, QtDecides };

    struct Decision
    {
        Renderer renderer = Renderer::QtDecides;
        QString reason;      // for the log: what it was chosen by
        QString glRenderer;  // the driver's GL_RENDERER when it was asked
        double probeMs = 0;  // what asking the driver cost
    };

    // Decides and applies the choice (QQuickWindow::setGraphicsApi) and logs it once. Call
    // after the QGuiApplication exists and before any QQuickWindow.
    static Decision Apply();

    // What the display connection and the windows' updates must know before they are made:
    // call before the QGuiApplication. On X11, windows the software renderer draws hand each
    // frame's few changed pixels to the X server in the request instead of through shared
    // memory, and a window that needs a frame gets it without Qt's 5 ms wait (see the .cpp).
    // QT_XCB_NO_MITSHM and QT_QPA_UPDATE_IDLE_TIME set by the user are left as they are.
    static void PrepareDisplay();

    // The choice for the environment and, when it comes to that, the driver's name. `probe`
    // is called only when the environment leaves the choice open; it returns the driver's
    // GL_RENDERER, or an empty string where no OpenGL context can be made.
    template <typename Probe>
    static Decision Decide(const QString& corvaneBackend, const QString& qtBackend, const QString& rhiBackend,
                           bool hasGpuDevice, Probe probe);

    // Whether a GL_RENDERER names a driver that rasterises on the CPU.
    static bool IsSoftwareRasterizer(const QString& glRenderer);

    // The GL_RENDERER of an OpenGL context made on an offscreen surface, as Qt Quick would make
    // one, and what making it cost; empty where none can be made (no OpenGL on this platform).
    static QString ProbeGlRenderer(double& elapsedMs);

    static const char* Name(Renderer renderer);

private:
    static Decision FromDriver(const QString& glRenderer, double probeMs);
};

template <typename Probe>
RendererChoice::Decision RendererChoice::Decide(const QString& corvaneBackend, const QString& qtBackend,
                                                const QString& rhiBackend, bool hasGpuDevice, Probe probe)
{
    if (!qtBackend.isEmpty())
        return {Renderer::QtDecides, QStringLiteral("QT_QUICK_BACKEND=") + qtBackend, {}, 0};
    if (!rhiBackend.isEmpty())
        return {Renderer::QtDecides, QStringLiteral("QSG_RHI_BACKEND=") + rhiBackend, {}, 0};
    const QString asked = corvaneBackend.trimmed().toLower();
    if (asked == QStringLiteral("software"))
        return {Renderer::Software, QStringLiteral("CORVANE_QUICK_BACKEND=software"), {}, 0};
    if (asked == QStringLiteral("opengl"))
        return {Renderer::OpenGL, QStringLiteral("CORVANE_QUICK_BACKEND=opengl"), {}, 0};
    if (!hasGpuDevice)
        return {Renderer::Software, QStringLiteral("no GPU device"), {}, 0};
    double probeMs = 0;
    const QString glRenderer = probe(probeMs);
    return FromDriver(glRenderer, probeMs);
}

} // namespace zarn::qt
