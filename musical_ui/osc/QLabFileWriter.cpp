/*
 * Builds a JSON network patch definition with rapidjson and writes it atomically into a chosen
 * folder. The document names the app and holds one UDP network entry, two top-level parameters and
 * a tree of conditions. The message parameter's menu values (song, event, sfx, general) match the
 * four top-level predicates, and nested conditions test the chosen action. Each template is an OSC
 * address with parameter keys in braces, always starting with the hidden prefix. ExportToFolder
 * turns the folder text into a local path, checks it, writes the document and returns an
 * ExportResult instead of throwing.
 */
#include "QLabFileWriter.h"

#include "zarn_core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

// Parameters that appear in more than one condition.
void WriteLevel(QLabFileWriter::JsonWriter& w, bool fadeable)
{
    // The dbvalue key serves the song volume and both fade-to forms. Only the plain volume form
    // passes fadeable as true; the fade-to forms carry their own timevalue instead.
    QLabFileWriter::WriteParameter(w, "dbvalue", "Target Volume (dB)", "scalar", "-6.0", false, {}, fadeable);
}

void WriteFadeTime(QLabFileWriter::JsonWriter& w)
{
    QLabFileWriter::WriteParameter(w, "timevalue", "Fade Time (sec)", "scalar", "1.0", false, {}, false);
}

void Text(QLabFileWriter::JsonWriter& w, const char* key, const std::string& value)
{
    w.Key(key);
    // The length comes from the std::string, so rapidjson writes the whole value without scanning
    // for a terminator.
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

using Body = std::function<void()>;

// One condition object: its predicate and template, then its parameters and its nested
// conditions, each written only when given.
void WriteCondition(QLabFileWriter::JsonWriter& w, const char* predicate, const char* templ,
                    const Body& parameters = {}, const Body& conditions = {})
{
    w.StartObject();
    Text(w, "predicate", predicate);
    Text(w, "template", templ);
    // An empty std::function tests false, so a condition given no bodies, such as the pause one,
    // writes only its predicate and template.
    if (parameters) {
        w.Key("parameters");
        w.StartArray();
        parameters();
        w.EndArray();
    }
    if (conditions) {
        w.Key("conditions");
        w.StartArray();
        conditions();
        w.EndArray();
    }
    w.EndObject();
}

void WriteSongCondition(QLabFileWriter::JsonWriter& w, const std::string& firstSong)
{
    WriteCondition(
        w, "message == 'song'", "{prefix}/{action}",
        [&] {
            QLabFileWriter::WriteParameter(w, "action", "Action", "menu", "play", false,
                                           {{"Play", "play"}, {"Fade Out", "fadeout"}, {"Fade To", "fadeto"},
                                            {"Volume", "volume"}},
                                           false);
        },
        [&] {
            WriteCondition(w, "action == 'play'", "{prefix}/song/{songnumber}/{action}", [&] {
                // When the show has no songs, firstSong is empty and the default song number is
                // written as an empty string.
                QLabFileWriter::WriteParameter(w, "songnumber", "Song Number", "string", firstSong, false, {}, false);
            });
            WriteCondition(w, "action == 'fadeout'", "{prefix}/{action} {timevalue}", [&] {
                // Unlike the scalar in WriteFadeTime, this timevalue is a string parameter, so
                // WriteParameter also gives it a width. Its default is 3.0 here, against 1.0
                // there.
                QLabFileWriter::WriteParameter(w, "timevalue", "Fade Time (sec)", "string", "3.0", false, {}, false);
            });
            WriteCondition(w, "action == 'fadeto'", "{prefix}/{action} {dbvalue} {timevalue}", [&] {
                WriteLevel(w, false);
                WriteFadeTime(w);
            });
            WriteCondition(w, "action == 'volume'", "{prefix}/volume {dbvalue}", [&] { WriteLevel(w, true); });
        });
}

void WriteEventCondition(QLabFileWriter::JsonWriter& w)
{
    WriteCondition(w, "message == 'event'", "{prefix}/{message}/{eventid}/{eventaction}", [&] {
        QLabFileWriter::WriteParameter(w, "eventid", "Target Event ID", "string", "", false, {}, false);
        // This parameter is hidden and has Go as its only value, so the operator is offered no
        // other event action.
        QLabFileWriter::WriteParameter(w, "eventaction", "Action", "menu", "go", true, {{"Go", "go"}}, false);
    });
}

void WriteSfxCondition(QLabFileWriter::JsonWriter& w)
{
    WriteCondition(
        w, "message == 'sfx'", "{prefix}/{message}/{sfxid}/{sfxaction}",
        [&] {
            QLabFileWriter::WriteParameter(w, "sfxid", "Target Sfx ID", "string", "", false, {}, false);
            QLabFileWriter::WriteParameter(w, "sfxaction", "Action", "menu", "play", false,
                                           {{"Play/Fade In", "play"}, {"Stop/Fade Out", "stop"}, {"Fade To", "fadeto"}},
                                           false);
        },
        [&] {
            // This nested predicate tests sfxaction, the sfx menu's own key, not action.
            WriteCondition(w, "sfxaction == 'fadeto'", "{prefix}/{message}/{sfxid}/fadeto {dbvalue} {timevalue}", [&] {
                WriteLevel(w, false);
                WriteFadeTime(w);
            });
        });
}

void WriteGeneralCondition(QLabFileWriter::JsonWriter& w)
{
    WriteCondition(
        w, "message == 'general'", "{prefix}/{action}",
        [&] {
            QLabFileWriter::WriteParameter(w, "action", "Action", "menu", "advance", false,
                                           {{"Advance", "advance"}, {"Pause", "pause"}, {"Stop", "stop"},
                                            {"Custom", "customcmd"}},
                                           false);
        },
        [&] {
            WriteCondition(w, "action == 'pause'", "{prefix}/{action}");
            WriteCondition(w, "action == 'customcmd'", "{prefix}/{custommsg}", [&] {
                QLabFileWriter::WriteParameter(w, "custommsg", "Custom Command", "string", "", false, {}, false);
            });
        });
}

} // namespace

QLabFileWriter::QLabFileWriter(std::shared_ptr<Interface> engine) : engine_(std::move(engine)) {}

std::string QLabFileWriter::GetFileName()
{
    return std::string("qlab_network_patch_definition") + ".qlabnetwork";
}

void QLabFileWriter::WriteParameter(JsonWriter& w, const std::string& key, const std::string& displayName,
                                    const std::string& type, const std::string& defaultValue, bool hidden,
                                    const Choices& choices, bool fadeable)
{
    w.StartObject();
    Text(w, "key", key);
    Text(w, "type", type);
    // The hidden prefix parameter passes an empty display name, so it gets no displayName key.
    if (!displayName.empty())
        Text(w, "displayName", displayName);
    w.Key("hidden");
    w.Bool(hidden);
    Text(w, "defaultValue", defaultValue);
    if (type == "string") {
        w.Key("width");
        w.Int(125);
    }
    if (!choices.empty()) {
        w.Key("values");
        w.StartArray();
        // Each choice becomes an object with one member, the label as key and the value as value,
        // e.g. {"Play": "play"}.
        for (const auto& [label, value] : choices) {
            w.StartObject();
            Text(w, label.c_str(), value);
            w.EndObject();
        }
        w.EndArray();
    }
    w.Key("fadeable");
    w.Bool(fadeable);
    w.EndObject();
}

void QLabFileWriter::Write(std::ostream& out)
{
    rapidjson::OStreamWrapper stream(out);
    JsonWriter w(stream);
    w.SetIndent(' ', 4);
    w.StartObject();
    // The opening brace is already in the stream when a null engine throws. ExportToFolder
    // discards that stream, because the throw comes before the file is written.
    if (!engine_) {
        stream.Flush();
        throw std::runtime_error("QLab File Writer has no data to write.");
    }

    const Interface::SongNameMap songs = engine_->GetSongNamesBySongNumber();
    // The show's first song is the first key in the map's order, and it becomes the song number's
    // default.
    const std::string firstSong = songs.empty() ? std::string() : songs.begin()->first;

    Text(w, "identifier", "com.lanternhillstudios." + GetFileName());
    Text(w, "displayName", "ZARN Software");
    w.Key("api");
    w.Int(1);
    Text(w, "messageType", "OSC");

    w.Key("network");
    w.StartArray();
    w.StartObject();
    Text(w, "transport", "UDP");
    w.Key("defaultPort");
    w.Int(55036);
    w.Key("canEditPort");
    w.Bool(true);
    w.EndObject();
    w.EndArray();

    w.Key("parameters");
    w.StartArray();
    // Every condition template starts with {prefix}, so this hidden default heads every address.
    WriteParameter(w, "prefix", "", "string", "/zarn", true, {}, false);
    WriteParameter(w, "message", "Message", "menu", "song", false,
                   {{"Song", "song"}, {"Event", "event"}, {"SFX", "sfx"}, {"General", "general"}}, false);
    w.EndArray();

    w.Key("conditions");
    w.StartArray();
    WriteSongCondition(w, firstSong);
    WriteEventCondition(w);
    WriteSfxCondition(w);
    WriteGeneralCondition(w);
    w.EndArray();

    w.EndObject();
    stream.Flush();
}

QString QLabFileWriter::LocalFolder(const QString& folder)
{
    const QString text = folder.trimmed();
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(text, QUrl::TolerantMode).toLocalFile();
    // Another scheme ("http://...") names no folder on this machine.
    static const QRegularExpression otherScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    if (otherScheme.match(text).hasMatch())
        return {};
    return text;
}

QLabFileWriter::ExportResult QLabFileWriter::ExportToFolder(const QString& folder)
{
    ExportResult result;
    try {
        const QString local = LocalFolder(folder);
        if (local.isEmpty())
            throw std::runtime_error("Not a folder on this computer: \"" + folder.toStdString() + "\"");
        // The path is set before the folder checks, so a failed result still says where the file
        // would have gone.
        result.filePath = QDir(local).filePath(QString::fromStdString(GetFileName()));
        const QFileInfo info(local);
        if (!info.exists())
            throw std::runtime_error("The folder \"" + local.toStdString() + "\" does not exist.");
        if (!info.isDir())
            throw std::runtime_error("\"" + local.toStdString() + "\" is not a folder.");

        std::ostringstream document;
        Write(document);
        // QFile::encodeName gives the narrow form of the path for the std::filesystem::path
        // constructor.
        zarn::AtomicFile::Write(std::filesystem::path(QFile::encodeName(result.filePath).toStdString()),
                                document.str());
        result.ok = true;
    } catch (const std::exception& e) {
        result.reason = QString::fromStdString(e.what());
    } catch (...) {
        result.reason = QStringLiteral("Unknown error.");
    }
    // Every failure is printed here once, which is why the default export handler throws
    // ExportReported.
    if (!result.ok)
        std::cerr << "Error exporting qlab: " << result.reason.toStdString() << std::endl;
    return result;
}
