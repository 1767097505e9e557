/*
 * Checks the image resources the screens load. The bundle under :/images must hold exactly the
 * expected names plus the extensionless aliases, and every bundled picture must decode and show
 * something, SVGs also at 20 pixels. Each alias must give the same pixels as its file, through
 * QImageReader and through a QML Image. The acknowledgements text must name each listed component.
 * bundledImages feeds both the exact-set check and the per-file rows, so an unlisted new file gets
 * a load row but fails the set check. writeContactSheet only draws a sheet for inspection by eye
 * and fails only if saving fails.
 */
#include <QtTest>
#include "TestRegistry.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>
#include <set>

namespace {

// Every image the screens and the edition profile load. A name missing here or in the
// bundle shows up as an empty picture on screen, which nothing else would catch.
const QStringList kExpectedImages = {
    // product
    "corvane.png", "corvane_logo_light_long.png", "splash.png", "zarn_flat_logo.png",
    // transport bar
    "previous.svg", "next.svg", "stop2.svg", "play.svg", "pause.svg", "exit-vamp.svg", "fade.svg",
    "arrow_drop_down.svg",
    // edit bar
    "edit_caesura.svg", "edit_click.svg", "cut.svg", "edit_marker.svg", "edit_repeat.svg", "edit_skip.svg",
    "edit_tempo.svg", "edit_transpose.png", "edit_vamp.svg", "lan.svg", "edit_edit.svg", "edit_delete.svg",
    "save.svg", "share.svg",
    // event kinds (event list and timeline)
    "caesura.svg", "click_event.svg", "fermata_event.svg", "repeat_event.svg", "tempo_event.svg",
    "vamp_event.svg", "transpose_event.svg", "sfx.svg", "ambient_audio_event.svg",
    // panel tabs, song states, menu, pins
    "single_note.svg", "marker.svg", "mixer.svg", "list.svg", "x.svg", "down.svg", "check.svg",
    "responsive_menu.svg", "keep.svg", "keep_off.svg",
    // message boxes
    "error_icon.svg", "warning_icon.svg", "info_icon.svg",
    // click values
    "notehead-1.svg", "notehead-2.svg", "notehead-3.svg", "notehead-4.svg", "notehead-6.svg",
    "notehead-7.svg", "notehead-8.svg", "notehead-12.svg", "notehead-14.svg", "notehead-16.svg",
    "notehead-24.svg", "notehead-28.svg", "notehead-30.svg", "notehead-31.svg", "notehead-32.svg",
};

// Names used without their extension, and the file each stands for.
const QList<QPair<QString, QString>> kAliases = {
    {"corvane", "corvane.png"},
    {"corvane_logo_light_long", "corvane_logo_light_long.png"},
    {"responsive_menu", "responsive_menu.svg"},
};

// The acknowledgements text, opened as a Qt resource path.
const QString kAcknowledgements =
    QStringLiteral(":/qt/qml/com/lanternhillstudios/corvane2_ui/resources/text/acknowledgements.txt");

// Lists bare file names directly under :/images, without subfolders. They are sorted so data rows
// and the contact sheet come out in a stable order.
QStringList bundledImages()
{
    QStringList names;
    QDirIterator it(QStringLiteral(":/images"), QDir::Files);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    names.sort();
    return names;
}

// A failed read reports the reader's own reason through `error`, which is untouched on success.
// Converting to ARGB32 gives isBlank and QCOMPARE one pixel format, so the same picture reached by
// two paths compares equal.
QImage load(const QString& path, QString* error)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        *error = reader.errorString();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A picture counts as blank when nothing of it would show: every pixel fully transparent,
// or every pixel the same colour.
bool isBlank(const QImage& image)
{
    // Every pixel is compared with the top-left one. An opaque dot on a transparent icon passes,
    // since the dot is both visible and different. A solid opaque square fails, and so does a
    // fully transparent sheet whatever its hidden colours.
    const QRgb first = image.pixel(0, 0);
    bool anyVisible = false;
    bool varied = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            anyVisible = anyVisible || qAlpha(p) != 0;
            varied = varied || p != first;
            // Stops at the first pixel that settles both conditions instead of scanning the rest.
            if (anyVisible && varied)
                return false;
        }
    }
    return true;
}

} // namespace

class TestImageGallery : public QObject
{
    Q_OBJECT

private slots:
    // Builds the wanted set from the expected names plus each alias name. Both directions are
    // reported in one run: wanted but not bundled, and bundled but not wanted.
    void bundleHoldsExactlyTheExpectedImages()
    {
        const QStringList bundled = bundledImages();
        const std::set<QString> have(bundled.begin(), bundled.end());
        std::set<QString> want(kExpectedImages.begin(), kExpectedImages.end());
        for (const auto& alias : kAliases)
            want.insert(alias.first);

        QStringList missing, unexpected;
        for (const QString& name : want)
            if (!have.count(name))
                missing << name;
        for (const QString& name : have)
            if (!want.count(name))
                unexpected << name;
        QVERIFY2(missing.isEmpty(), qPrintable("missing from :/images/: " + missing.join(", ")));
        QVERIFY2(unexpected.isEmpty(), qPrintable("not in the expected list: " + unexpected.join(", ")));
    }

    // One row per bundled file, named after it, so a failure names the picture.
    void imageLoadsAndShowsSomething_data()
    {
        QTest::addColumn<QString>("path");
        for (const QString& name : bundledImages())
            QTest::newRow(qPrintable(name)) << ":/images/" + name;
    }

    void imageLoadsAndShowsSomething()
    {
        QFETCH(QString, path);
        QString error;
        const QImage image = load(path, &error);
        QVERIFY2(!image.isNull(), qPrintable(path + ": " + error));
        QVERIFY2(!isBlank(image), qPrintable(path + " is blank"));

        // The icons are painted at 18 to 25 pixels; render them there too, so a shape that
        // only exists at its natural size (hairlines, tiny detail) is caught as well.
        if (path.endsWith(".svg")) {
            // A fresh reader with a scaled size asks the SVG to render at 20 by 20, near the size
            // the screens paint icons.
            QImageReader small(path);
            small.setScaledSize(QSize(20, 20));
            const QImage scaled = small.read().convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(!scaled.isNull(), qPrintable(path + " at 20 px: " + small.errorString()));
            QVERIFY2(!isBlank(scaled), qPrintable(path + " is blank at 20 px"));
        }
    }

    void aliasWithoutExtensionShowsTheSameImage_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("file");
        // Each row carries both resource paths: the alias and the file it must match.
        for (const auto& alias : kAliases)
            QTest::newRow(qPrintable(alias.first)) << ":/images/" + alias.first << ":/images/" + alias.second;
    }

    void aliasWithoutExtensionShowsTheSameImage()
    {
        QFETCH(QString, alias);
        QFETCH(QString, file);
        // Checks that the alias is registered as a resource, separately from whether it decodes.
        QVERIFY2(QFile::exists(alias), qPrintable(alias + " is not registered"));
        QString error;
        const QImage viaAlias = load(alias, &error);
        QVERIFY2(!viaAlias.isNull(), qPrintable(alias + ": " + error));
        // Pixel-for-pixel comparison after both sides are converted to ARGB32 by load.
        QCOMPARE(viaAlias, load(file, &error));

        // and as the screens name it: a QML Image with the "qrc:" URL
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The alias path begins with ":", so prefixing "qrc" yields the "qrc:/images/..." URL form
        // the screens use, inside a one-line QML document.
        component.setData("import QtQuick\nImage { source: \"qrc" + alias.toUtf8() + "\" }", QUrl());
        std::unique_ptr<QObject> item(component.create());
        QVERIFY2(item, qPrintable(component.errorString()));
        // Image loading can finish later, so QTRY_COMPARE keeps processing events until the status
        // reaches Ready or the wait times out.
        QTRY_COMPARE(item->property("status").toInt(), 1); // Image.Ready
        // A valid sourceSize confirms the loaded image reported real dimensions.
        QVERIFY(item->property("sourceSize").toSize().isValid());
    }

    void acknowledgementsNameEveryComponent_data()
    {
        QTest::addColumn<QString>("component");
        // Each component becomes its own row, so a missing one is reported by name.
        for (const char* name : {"Qt", "RapidJSON", "ordered-map", "libarchive", "Nettle", "RtMidi", "ALSA",
                                 "GStreamer", "Liberation"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void acknowledgementsNameEveryComponent()
    {
        QFETCH(QString, component);
        QFile file(kAcknowledgements);
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.errorString()));
        const QString text = QString::fromUtf8(file.readAll());
        // An empty or whitespace-only file fails here, before any name is looked for.
        QVERIFY(!text.trimmed().isEmpty());
        // A case-insensitive substring match: the name appearing anywhere in the text, in any
        // case, counts.
        QVERIFY2(text.contains(component, Qt::CaseInsensitive), qPrintable(component + " is not acknowledged"));
    }

    // Not a check: a sheet of every image on the screens' background, to look at by eye.
    void writeContactSheet()
    {
        const QStringList names = bundledImages();
        constexpr int cell = 120, icon = 64, columns = 8;
        // Rounds up so a partial last row still gets space: 17 images in 8 columns give (17 + 7) /
        // 8 = 3 rows.
        const int rows = (names.size() + columns - 1) / columns;
        QImage sheet(columns * cell, rows * cell, QImage::Format_ARGB32);
        sheet.fill(QColor("#202020"));
        QPainter painter(&sheet);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QFont font = painter.font();
        font.setPixelSize(10);
        painter.setFont(font);
        for (int i = 0; i < names.size(); ++i) {
            const QRect box((i % columns) * cell, (i / columns) * cell, cell, cell);
            painter.setPen(QColor("#3c3c3c"));
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            QImageReader reader(":/images/" + names[i]);
            // The natural size is used when the reader knows it, else 64 by 64. It is then scaled
            // to fit 94 by 64 keeping the aspect ratio, so a 470 by 100 logo becomes 94 by 20 and
            // a 32 by 32 icon grows to 64 by 64.
            QSize size = reader.size().isValid() ? reader.size() : QSize(icon, icon);
            size.scale(QSize(icon + 30, icon), Qt::KeepAspectRatio);
            reader.setScaledSize(size);
            const QImage image = reader.read();
            // Centred horizontally, 12 pixels below the cell's top edge.
            painter.drawImage(box.center().x() - size.width() / 2, box.top() + 12, image);
            // and once more at the size the screens use for most icons
            QImageReader small(":/images/" + names[i]);
            // The small copy fits within 20 by 20 with the same aspect ratio and sits in the
            // cell's top-right corner.
            QSize smallSize = size.scaled(QSize(20, 20), Qt::KeepAspectRatio);
            small.setScaledSize(smallSize);
            painter.drawImage(box.right() - 24, box.top() + 4, small.read());
            painter.setPen(QColor("#a4a4a4"));
            // Long names are elided in the middle to fit the cell width less 6 pixels.
            const QString label = painter.fontMetrics().elidedText(names[i], Qt::ElideMiddle, cell - 6);
            painter.drawText(box.adjusted(2, 0, -2, -6), Qt::AlignHCenter | Qt::AlignBottom, label);
        }
        // Painting is ended before the sheet is saved.
        painter.end();
        // The output path comes from a build definition; a failed save is this method's only
        // failure.
        QVERIFY(sheet.save(QStringLiteral(CORVANE_GALLERY_SHEET)));
        qInfo("contact sheet: %s", CORVANE_GALLERY_SHEET);
    }
};

CORVANE_TEST_CLASS(TestImageGallery)
#include "tst_image_gallery.moc"
