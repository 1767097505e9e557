#pragma once

#include "PulseNullSink.h"

#include <QGuiApplication>
#include <QStringList>
#include <QTest>

#include <memory>

class Interface;
class QQmlApplicationEngine;
class QQuickWindow;

namespace zarn::qt {
class Launcher;
class MusicalMainController;
} // namespace zarn::qt

// What the end-to-end tests that run the program in their own process share.

// Runs xdotool; false, with what it printed, when it fails or hangs.
bool Xdotool(const QStringList& arguments);

// The program as the launcher starts it on the installed show, as far as its main window on
// the show's first song. Fails the test (QVERIFY) where it stops short; the caller looks at
// QTest::currentTestFailed().
void StartProgram(std::unique_ptr<QQmlApplicationEngine>& qml, std::unique_ptr<zarn::qt::Launcher>& launcher,
                  zarn::qt::MusicalMainController*& controller, QQuickWindow*& window,
                  std::shared_ptr<Interface>& engine);

// The program ended as its run would end it, in the order the launcher's objects need:
// everything reset, the deferred deletions sent, the QML engine last.
void StopProgram(std::unique_ptr<QQmlApplicationEngine>& qml, std::unique_ptr<zarn::qt::Launcher>& launcher,
                 zarn::qt::MusicalMainController*& controller, QQuickWindow*& window,
                 std::shared_ptr<Interface>& engine);

// The images and the Basic style, before the application is made.
void PrepareEndToEndApplication();

// A test program's main: the null sink in place before Qt Multimedia first looks for a server
// (`sink` points at it for the test's life), then the application and the test.
template <class Test>
int EndToEndMain(int argc, char** argv, PulseNullSink*& sink)
{
    PulseNullSink nullSink;
    sink = &nullSink;
    PrepareEndToEndApplication();
    QGuiApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
