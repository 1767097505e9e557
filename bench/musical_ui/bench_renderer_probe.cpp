// What choosing the renderer costs at start: making an OpenGL context on an offscreen surface
// and reading its GL_RENDERER (RendererChoice::ProbeGlRenderer), each time in a fresh process,
// as a start pays it (the first context also loads and sets up the driver). Prints the driver
// and the median, lowest and highest ms over the runs. Run on the display to measure:
//   xvfb-run -a ./bench_renderer_probe [runs]
#include "RendererChoice.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--once") == 0) {
        QGuiApplication app(argc, argv);
        double ms = 0;
        const QString renderer = zarn::qt::RendererChoice::ProbeGlRenderer(ms);
        std::printf("%.2f %s\n", ms, renderer.isEmpty() ? "(no OpenGL context)" : qPrintable(renderer));
        return 0;
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::vector<double> times;
    QString renderer;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--once")});
        if (!child.waitForFinished(30000) || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed: %s\n", i + 1, child.readAllStandardError().constData());
            return 1;
        }
        const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        times.push_back(line.section(QLatin1Char(' '), 0, 0).toDouble());
        renderer = line.section(QLatin1Char(' '), 1);
    }
    std::sort(times.begin(), times.end());
    std::printf("driver: %s\nprobe over %d fresh processes: median %.1f ms, min %.1f, max %.1f\n", qPrintable(renderer),
                runs, times[times.size() / 2], times.front(), times.back());
    return 0;
}
