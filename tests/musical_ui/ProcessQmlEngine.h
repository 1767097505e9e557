#pragma once

#include "QmlModuleLoader.h"

#include <QCoreApplication>

// One QML engine of each kind for the test process, made with the first fixture that asks:
// the QML the fixtures load is compiled once rather than for every row. It goes first thing
// when the application object does, while the threads of its image loading can still finish.
template <class Engine>
inline Engine* processQmlEngine = nullptr;

template <class Engine>
Engine* ProcessQmlEngine()
{
    if (!processQmlEngine<Engine>) {
        processQmlEngine<Engine> = new Engine;
        zarn::qt::QmlModuleLoader::PrepareEngine(*processQmlEngine<Engine>);
        qAddPostRoutine([] {
            delete processQmlEngine<Engine>;
            processQmlEngine<Engine> = nullptr;
        });
    }
    return processQmlEngine<Engine>;
}
