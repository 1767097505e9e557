/*
 * Reads and writes the OSC settings as a small JSON object with a version, an enabled flag and a
 * listen port. Reading returns an empty string on success and otherwise a message for the
 * operator. A file it cannot use leaves the settings untouched unless it got past the version
 * check. Writing rereads any file already at the path and passes BrokenFile::Replace whether that
 * read failed; the new bytes are written through AtomicFile inside it.
 */
#include "OscSettings.h"

#include "zarn_core/AtomicFile.h"
#include "zarn_core/BrokenFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QtDebug>

#include <cmath>
#include <iostream>
#include <limits>
#include <string_view>

namespace zarn::osc {

namespace {

const char* const kVersion = "1.0";

} // namespace

std::string ReadOscSettings(OscSettings& settings, const std::string& path)
{
    const QString filePath = QString::fromStdString(path);
    const QFileInfo info(filePath);
    std::string kept;
    // The note about the kept file is added only when a regular file stands at the path.
    if (info.isFile())
        kept = " The file is kept: saving the OSC settings renames it to \"" + zarn::BrokenFile::KeptName(path) + "\".";
    const auto unusable = [&](const std::string& why) {
        return "The OSC settings file " + path + " cannot be read (" + why + "); the OSC settings stay as they were."
            + kept;
    };
    QFile file(filePath);
    // Not a FIFO or a device, whose opening or reading may never end.
    if ((info.exists() && !info.isFile()) || !file.open(QIODevice::ReadOnly)) {
        qWarning("Failed to open osc settings file.");
        return unusable("it cannot be opened");
    }
    // Reading one byte past the limit tells a file exactly at the limit from a larger one without
    // reading the rest.
    const QByteArray bytes = file.read(kMaxOscSettingsFileBytes + 1);
    file.close();
    if (bytes.size() > kMaxOscSettingsFileBytes)
        return unusable("it is larger than " + std::to_string(kMaxOscSettingsFileBytes) + " bytes");

    // Qt's parser refuses documents nested more than 1024 deep before its recursion runs deep.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return unusable("not valid JSON: " + error.errorString().toStdString() + " at byte "
                        + std::to_string(error.offset));
    if (!document.isObject())
        return unusable("it does not hold a JSON object");
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    // Every return up to here leaves the settings unchanged.
    if (!version.isString() || version.toString() != QLatin1String(kVersion))
        return unusable(std::string("it is not of version ") + kVersion);
    const QJsonValue enabled = object.value(QStringLiteral("oscEnabled"));
    const QJsonValue port = object.value(QStringLiteral("oscListenPort"));
    // Both fields are assigned before they are checked, so a wrong type still changes the
    // settings: "oscListenPort": "9000" sets the port to 0 and the call returns a message.
    settings.oscEnabled = enabled.toBool(false);
    settings.oscListenPort = port.toInt(0);

    std::string wrong;
    if (!enabled.isBool())
        wrong = "\"oscEnabled\" is not true or false";
    // A value that is not a number yields 0.5 here and fails the whole-number test; 8000.5 fails
    // it too, and 3e10 lies beyond int.
    const double number = port.toDouble(0.5);
    if (!port.isDouble() || std::floor(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        wrong += std::string(wrong.empty() ? "" : ", ") + "\"oscListenPort\" is not a whole number";
    if (!wrong.empty())
        return "The OSC settings file " + path + " holds settings that cannot be used (" + wrong
            + "); check them in the OSC settings." + kept;
    return {};
}

bool WriteOscSettings(const OscSettings& settings, const std::string& path, std::string* errorMessage)
{
    auto fail = [errorMessage](const QString& text) {
        if (errorMessage)
            *errorMessage = text.toStdString();
        return false;
    };
    try {
        QJsonObject object;
        object.insert(QStringLiteral("version"), QLatin1String(kVersion));
        object.insert(QStringLiteral("oscEnabled"), settings.oscEnabled);
        object.insert(QStringLiteral("oscListenPort"), settings.oscListenPort);
        const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);

        const QString filePath = QString::fromStdString(path);
        const QFileInfo info(filePath);
        // A failed mkpath is only logged; the write goes ahead regardless.
        if (!QDir().mkpath(info.absolutePath()))
            std::cerr << "Failed to create path for saving osc settings." << std::endl;

        // A file there that did not read whole is kept, renamed beside itself, never written over.
        OscSettings stored;
        // Whether the file is damaged is decided by reading it again; a path with no regular file
        // counts as undamaged.
        const bool damaged = info.isFile() && !ReadOscSettings(stored, path).empty();
        zarn::BrokenFile::Replace(path, damaged, [&] {
            zarn::AtomicFile::Write(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        });
        return true;
    } catch (const zarn::AtomicFileError& e) {
        // An atomic-write failure is reported with the path and its reason; any other exception
        // only with its own text.
        return fail(QStringLiteral("Cannot write the OSC settings file %1: %2")
                        .arg(QString::fromStdString(path), QString::fromStdString(e.Reason())));
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}

} // namespace zarn::osc
