/*
 * Sets up each QML engine to find the modules compiled into the resources and the effects image
 * provider. It also loads a module's type into a component, both before and after Qt 6.5.
 */
#include "QmlModuleLoader.h"

#include "EffectImageProvider.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <QtGlobal>

namespace zarn::qt {

const QString QmlModuleLoader::kZarnUiModule = QStringLiteral("com.lanternhillstudios.zarn_ui");
const QString QmlModuleLoader::kMusicalUiModule = QStringLiteral("com.lanternhillstudios.musical_ui");
const QString QmlModuleLoader::kCorvane2UiModule = QStringLiteral("com.lanternhillstudios.corvane2_ui");

void QmlModuleLoader::PrepareEngine(QQmlEngine& engine)
{
    const QString resourceRoot = QStringLiteral("qrc:/qt/qml");
    // The check keeps repeated calls on one engine from adding the path twice.
    if (!engine.importPathList().contains(resourceRoot))
        engine.addImportPath(resourceRoot);
    // The screens' tints and shadows come from here; the engine owns the provider.
    if (!engine.imageProvider(EffectImageProvider::kName))
        engine.addImageProvider(EffectImageProvider::kName, new EffectImageProvider);
}

void QmlModuleLoader::LoadFromModule(QQmlComponent& component, const QString& uri, const QString& typeName)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    component.loadFromModule(uri, typeName);
#else
    // Before Qt 6.5, a small inline document imports the module and makes one instance of the
    // type.
    const QString source = QStringLiteral("import %1\n%2 {}\n").arg(uri, typeName);
    component.setData(source.toUtf8(), QUrl());
#endif
}

} // namespace zarn::qt
