/*
 * Loads a QML gallery page into a QQuickView, waits until it is shown and settled, grabs one frame
 * and saves it as a PNG, keeping the view and the image for later checks. Render sets up the view
 * and hands it to Grab, which does the waiting, checking and saving for any window; Settled walks
 * the item tree looking for images still loading and popups still opening. FreshFrame and
 * ShowAndSave serve programs that save pictures without QtTest, reporting on the standard streams
 * instead. Root and FindItem look into the view Render made and give null before it exists.
 */
#include "GalleryShot.h"

#include "IsolatedDataHome.h"
#include "QmlModuleLoader.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QtTest>

#include <iostream>
#include <memory>

namespace {

// Depth-first, each item before its children; the first match in that order wins, and null comes
// back when nothing matches.
QQuickItem* FindInTree(QQuickItem* root, const QString& objectName)
{
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = FindInTree(child, objectName))
            return found;
    return nullptr;
}

} // namespace

GalleryShot::GalleryShot() = default;
GalleryShot::~GalleryShot() = default;

void GalleryShot::Render(const QString& qmlFile, const QString& pngFile)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QSKIP("needs an X display: run under xvfb-run");

    // Any warning that mentions a .qml file fails the test, so a page with binding errors cannot
    // pass just by looking right.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml")));
    // Static: one instance for the whole test program, made on the first Render and kept until the
    // program ends.
    static IsolatedDataHome dataHome;
    view_ = std::make_unique<QQuickView>();
    // Prepared before setSource, which starts loading the page.
    zarn::qt::QmlModuleLoader::PrepareEngine(*view_->engine());
    view_->setSource(QUrl::fromLocalFile(qmlFile));
    // On failure the message is the first load error, or empty when there is none.
    QVERIFY2(view_->status() == QQuickView::Ready,
             qPrintable(view_->errors().isEmpty() ? QString() : view_->errors().first().toString()));
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    // Fails here when the root object has no invokable showPopups.
    QVERIFY(QMetaObject::invokeMethod(view_->rootObject(), "showPopups"));
    Grab(view_.get(), pngFile, shot_);
}

void GalleryShot::Grab(QQuickWindow* window, const QString& pngFile, QImage& image)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QSKIP("needs an X display: run under xvfb-run");
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Fails when the window renders with another graphics API than this run asked for, so a silent
    // fallback to the other renderer does not pass.
    QCOMPARE(int(window->rendererInterface()->graphicsApi()), ExpectedGraphicsApi());
    // Polled until no image is loading and no visible popup is still opening, for up to ten
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(Settled(window->contentItem()), 10000);
    // Renders a frame of the settled page.
    image = window->grabWindow();
    QVERIFY(!image.isNull());
    QString file = pngFile;
    // Only a trailing .png is replaced: shots/gallery.png becomes shots/gallery-software.png.
    if (Software())
        file.replace(QRegularExpression(QStringLiteral("\\.png$")), QStringLiteral("-software.png"));
    // The folder is made first, since saving into a missing folder fails.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QVERIFY2(image.save(file), qPrintable(file));
    qInfo("picture: %s", qPrintable(file));
}

bool GalleryShot::Software()
{
    return qEnvironmentVariable("QT_QUICK_BACKEND") == QStringLiteral("software");
}

int GalleryShot::ExpectedGraphicsApi()
{
    return Software() ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL;
}

bool GalleryShot::Settled(QQuickItem* item)
{
    // Any other status, an error included, counts as settled.
    if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2 /* Loading */)
        return false;
    // Popups hang off the items that declare them, not the visual tree.
    for (QObject* object : item->findChildren<QObject*>()) {
        // A popup that is visible but not yet opened is still opening.
        if (object->inherits("QQuickPopup") && object->property("visible").toBool()
            && !object->property("opened").toBool())
            return false;
    }
    // The recursion covers the whole visual tree below the item, checking each item's images and
    // popups.
    for (QQuickItem* child : item->childItems())
        if (!Settled(child))
            return false;
    return true;
}

QQuickItem* GalleryShot::Root() const
{
    // Null before Render has made a view.
    return view_ ? view_->rootObject() : nullptr;
}

QQuickItem* GalleryShot::FindItem(const QString& objectName) const
{
    QQuickItem* root = Root();
    return root ? FindInTree(root, objectName) : nullptr;
}

bool GalleryShot::FreshFrame(QQuickWindow* window, int timeoutMs)
{
    // The signal comes from the render thread and is queued to this one: a delivery already
    // on its way when the wait ends must find the flag still there.
    const auto swapped = std::make_shared<bool>(false);
    // With the window as context the lambda runs on the window's thread, delivered by the event
    // loop that qWaitFor runs.
    const auto connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [swapped] { *swapped = true; });
    // Asks for a frame; without it an unchanged window might never swap again and the wait would
    // only time out.
    window->update();
    const bool framed = QTest::qWaitFor([swapped] { return *swapped; }, timeoutMs);
    QObject::disconnect(connection);
    return framed;
}

bool GalleryShot::ShowAndSave(QQuickWindow* window, const QString& folder, const QString& name)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        std::cerr << name.toStdString() << ": the window was not exposed\n";
        return false;
    }
    // The result is ignored: after three seconds the picture is taken whether the page settled or
    // not.
    QTest::qWaitFor([&] { return Settled(window->contentItem()); }, 3000);
    const bool framed = FreshFrame(window);
    const QImage image = window->grabWindow();
    const QString path = QDir(folder).filePath(name);
    // A missing fresh frame fails too, even when the grab itself produced an image.
    if (!framed || image.isNull() || !image.save(path)) {
        std::cerr << "could not save " << path.toStdString() << "\n";
        return false;
    }
    // Prints, for example, the saved path, then 1600x1000, then the title in quotes.
    std::cout << path.toStdString() << " " << image.width() << "x" << image.height() << " \""
              << window->title().toStdString() << "\"\n";
    return true;
}
