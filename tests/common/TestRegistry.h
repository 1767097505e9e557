#pragma once

#include <QObject>
#include <QtTest/qtest.h>

// A tests folder builds one program holding all its test classes; its first argument names
// the one to run (the source file's name, as ctest knows the test), the rest go to QTest.
// Each tst_*.cpp registers its class with one of the macros at the end of this file in place
// of QTEST_MAIN, QTEST_GUILESS_MAIN or QTEST_APPLESS_MAIN, and the shared main
// (TestMain.cpp) makes the application object that macro would have made.
namespace corvane::test {

enum class Application
{
    None, // QTEST_APPLESS_MAIN
    Core, // QTEST_GUILESS_MAIN
    Gui, // QTEST_MAIN in a program without Qt Widgets: every test program links Qt Gui
    Widgets, // QTEST_MAIN where Qt Widgets is linked
};

struct TestClass
{
    const char* file; // the registering source: the test's name, and QFINDTESTDATA's base
    const char* buildDir; // QT_TESTCASE_BUILDDIR of the program, as QTest's macros pass it
    Application application;
    void (*initMain)(); // the class's static initMain(), run before the application object
    QObject* (*make)();
};

bool Register(const TestClass& test);

} // namespace corvane::test

#ifdef QT_TESTCASE_BUILDDIR
#define CORVANE_TEST_BUILDDIR QT_TESTCASE_BUILDDIR
#else
#define CORVANE_TEST_BUILDDIR nullptr
#endif

#define CORVANE_REGISTER_TEST_CLASS(TestObject, application)                                     \
    static const bool corvane_test_class_registered_##TestObject = ::corvane::test::Register(   \
        {__FILE__, CORVANE_TEST_BUILDDIR, application,                                           \
         &QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain) < TestObject >,                    \
         []() -> QObject* { return new TestObject; }});

// QTEST_MAIN: a QGuiApplication.
#define CORVANE_TEST_CLASS(TestObject)                                                           \
    CORVANE_REGISTER_TEST_CLASS(TestObject, ::corvane::test::Application::Gui)
// QTEST_MAIN with Qt Widgets linked: a QApplication.
#define CORVANE_WIDGETS_TEST_CLASS(TestObject)                                                   \
    CORVANE_REGISTER_TEST_CLASS(TestObject, ::corvane::test::Application::Widgets)
// QTEST_GUILESS_MAIN: a QCoreApplication.
#define CORVANE_GUILESS_TEST_CLASS(TestObject)                                                   \
    CORVANE_REGISTER_TEST_CLASS(TestObject, ::corvane::test::Application::Core)
// QTEST_APPLESS_MAIN: no application object.
#define CORVANE_APPLESS_TEST_CLASS(TestObject)                                                   \
    CORVANE_REGISTER_TEST_CLASS(TestObject, ::corvane::test::Application::None)
