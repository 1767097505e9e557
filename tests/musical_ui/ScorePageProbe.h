#pragma once

#include "ScorePageProvider.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QString>
#include <QStringList>

#include <memory>

// The image the engine's score provider serves for one of the score view's URLs
// ("image://score/..."), asked for as the view's images ask; null when it serves none.
inline QImage ServedPage(QQmlEngine& engine, const QString& url)
{
    const QString head = QStringLiteral("image://score/");
    if (!url.startsWith(head))
        return {};
    QSize size;
    std::unique_ptr<QQuickTextureFactory> factory(
        zarn::qt::ScorePageProvider::Of(engine).requestTexture(url.mid(head.size()), &size, QSize()));
    return factory ? factory->image() : QImage();
}

// The pages a list of the view's URLs shows, as served.
inline QList<QImage> ServedPages(QQmlEngine& engine, const QStringList& urls)
{
    QList<QImage> pages;
    for (const QString& url : urls)
        pages << ServedPage(engine, url);
    return pages;
}
