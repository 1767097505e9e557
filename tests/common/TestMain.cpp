#include "TestRegistry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace corvane::test {
namespace {

std::vector<TestClass>& Registry()
{
    static std::vector<TestClass> tests;
    return tests;
}

QByteArray NameOf(const TestClass& test)
{
    return QFileInfo(QString::fromLocal8Bit(test.file)).completeBaseName().toLocal8Bit();
}

int Usage(const char* program)
{
    std::fprintf(stderr, "usage: %s <test> [QTest options]\ntests:\n", program);
    for (const TestClass& test : Registry())
        std::fprintf(stderr, "  %s\n", NameOf(test).constData());
    return 2;
}

} // namespace

bool Register(const TestClass& test)
{
    Registry().push_back(test);
    return true;
}

} // namespace corvane::test

// What QTEST_MAIN and its siblings do, for the test class named first on the command line.
int main(int argc, char* argv[])
{
    using namespace corvane::test;
    if (argc < 2)
        return Usage(argv[0]);
    const TestClass* found = nullptr;
    for (const TestClass& test : Registry())
        if (NameOf(test) == argv[1])
            found = &test;
    if (!found) {
        std::fprintf(stderr, "%s: no test %s\n", argv[0], argv[1]);
        return Usage(argv[0]);
    }

    // The name leaves the arguments QTest and the application object see.
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    arguments.push_back(nullptr);
    int count = argc - 1;
    char** values = arguments.data();

    found->initMain();
    std::unique_ptr<QCoreApplication> app;
    switch (found->application) {
    case Application::None:
        break;
    case Application::Core:
        app = std::make_unique<QCoreApplication>(count, values);
        break;
    case Application::Gui:
        app = std::make_unique<QGuiApplication>(count, values);
        break;
    case Application::Widgets:
        app = std::make_unique<QApplication>(count, values);
        break;
    }
    if (app)
        app->setAttribute(Qt::AA_Use96Dpi, true);
#ifdef QT_KEYPAD_NAVIGATION
    if (found->application == Application::Widgets)
        QApplication::setNavigationMode(Qt::NavigationModeNone);
#endif
    // Named after the test, not the program: two tests of one program that ctest runs side by
    // side keep their settings and standard paths apart, as their own programs did.
    QCoreApplication::setApplicationName(QString::fromLocal8Bit(argv[1]));

    const std::unique_ptr<QObject> testObject(found->make());
    QTest::setMainSourcePath(found->file, found->buildDir);
    return QTest::qExec(testObject.get(), count, values);
}
