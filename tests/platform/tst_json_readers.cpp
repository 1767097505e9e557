// Every reader of a JSON file or answer from outside, against the damage such input comes with:
// no crash, no hang, an error that names the file (or the server's list), nothing written and
// no other file touched. Then the optional files (settings, device bindings): a damaged one is
// kept beside the new one, never written over.

#include "FakeMidiInputBackend.h"
#include "MidiCommandCenter.h"
#include "NetworkApiInterface.h"
#include "OscSettings.h"
#include "OutputPathDevices.h"
#include "ShowDefinition.h"
#include "ShowInstaller.h"
#include "zarn_core/BrokenFile.h"
#include "zarn_core/ChangeLog.h"
#include "zarn_core/ChangeLogFile.h"
#include "zarn_core/ShowCredential.h"
#include "zarn_core/ShowStore.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// --- the damage ---

enum class Damage { None, Empty, Truncated, Garbage, DeepNesting, WrongTypes, HugeNumbers, NulBytes, LongName, InvalidUtf8 };

// Each damage, paired with the label that damagedInput_data puts in its row names. Content turns
// each damage into bytes for a given reader.
const std::pair<Damage, const char*> kDamages[] = {
    {Damage::None, "intact"},
    {Damage::Empty, "empty"},
    {Damage::Truncated, "truncated"},
    {Damage::Garbage, "garbage"},
    {Damage::DeepNesting, "a million ["},
    {Damage::WrongTypes, "wrong types"},
    {Damage::HugeNumbers, "huge numbers"},
    {Damage::NulBytes, "NUL bytes"},
    {Damage::LongName, "a 70,000-character name"},
    {Damage::InvalidUtf8, "invalid UTF-8"},
};

// Also bounds the message check in damagedInput: an error may quote a name this long, plus under
// 1000 characters of its own.
constexpr int kLongNameLength = 70000;
// The placeholder in each Reader's intact text that Content replaces with a name.
const QByteArray kName = "@NAME@";
// Thirty digits, larger than any 64-bit integer, placed where each format expects a number.
const QByteArray kHuge = "123456789012345678901234567890";

QByteArray Garbage()
{
    // The same bytes every run: a linear congruential sequence over every value but 0, which
    // has a case of its own.
    QByteArray bytes(4096, '\0');
    // (state >> 24) is the top byte, 0 to 255. Taken modulo 255 it is 0 to 254, so each byte is 1
    // to 255 and never NUL.
    quint32 state = 2463534242u;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(1 + (state >> 24) % 255);
    }
    return bytes;
}

// --- the sandbox: a data folder with a show folder, a file of someone else's in each, and a
// folder beside the data folder ---

struct Sandbox
{
    // Removed with everything in it when the Sandbox goes out of scope, so each test row starts
    // from fresh folders.
    QTemporaryDir dir;

    // mkpath of Show() also creates Data(), its parent. The three seeded files belong to no
    // reader, so any change to them shows a reader reaching beyond its own file.
    Sandbox()
    {
        QDir().mkpath(Show());
        QDir().mkpath(Outside());
        QDir().mkpath(ServerRoot());
        Put(Data() + "/notes.txt", "the operator's own notes\n");
        Put(Show() + "/mon-backup.logdata", "{\"a hand-made copy\": true}\n");
        Put(Outside() + "/keep.json", "{\"outputpaths\": []}\n");
    }

    QString Data() const { return dir.filePath("data"); }
    QString Show() const { return dir.filePath("data/lanterns"); }
    QString Outside() const { return dir.filePath("outside"); }
    QString ServerRoot() const { return dir.filePath("server-root"); }

    // Throws on a short write, so a test never goes on with a file other than the one it set up.
    static void Put(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    }

    // Every file below the sandbox, by its path inside it.
    std::map<QString, QByteArray> Files() const
    {
        std::map<QString, QByteArray> files;
        // Hidden and System are included, so dotfiles and links left by a reader also show up in
        // the snapshot.
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // A file that cannot be opened is still recorded, with a fixed marker as its bytes, so
            // its appearance or disappearance is still noticed.
            files[QDir(dir.path()).relativeFilePath(path)] = file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                                            : QByteArray("<unreadable>");
        }
        return files;
    }
};

std::string Path(const QString& path)
{
    return path.toStdString();
}

// --- a server whose every answer is the same bytes ---

class CannedServer : public QObject
{
public:
    // Port 0 makes the system choose a free port, which Base puts into the URL.
    explicit CannedServer(QByteArray body, QByteArray status = "200 OK")
        : body_(std::move(body))
        , status_(std::move(status))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Each socket deletes itself once the client disconnects, so a server handling
                // several connections frees them all.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    // Answers only once the end of the request's headers has arrived, which may
                    // take several reads.
                    if (!request_.contains("\r\n\r\n"))
                        return;
                    // Content-Length gives the body's exact size and the connection closes after
                    // it, so the client reads the canned bytes whole, even when they are empty or
                    // a million '['.
                    socket->write("HTTP/1.1 " + status_
                                  + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
                    socket->disconnectFromHost();
                });
            }
        });
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }

private:
    QTcpServer server_;
    QByteArray body_;
    QByteArray status_;
    QByteArray request_;
};

// --- the readers ---

struct Outcome
{
    bool refused = false;
    std::string message;
};

// A reader that throws is refused, with the exception's text as its message; returning normally
// counts as read.
template <typename Read>
Outcome Throwing(Read read)
{
    try {
        read();
        return {};
    } catch (const std::exception& e) {
        return {true, e.what()};
    }
}

// For readers that report a problem string instead of throwing: an empty string means the input
// was read.
Outcome Problem(const std::string& problem)
{
    return {!problem.empty(), problem};
}

// Success needs both API_SUCCESS and data. Anything else is refused with the result's message.
template <typename T>
Outcome Answer(const zarn::networking::NetworkApiInterface::RequestResult<T>& result)
{
    if (result.status == zarn::networking::NetworkApiInterface::API_SUCCESS && result.data)
        return {};
    return {true, result.message};
}

// Every request is sent with this credential; the server.json rows carry the same value as their
// authHash.
constexpr const char* kAuth = "6c616e7465726e73";

struct Reader
{
    const char* name;
    // What its error must name: the file's name, or the server's list.
    const char* names;
    QByteArray intact; // holds kName where a name goes
    QByteArray wrongTypes;
    QByteArray hugeNumbers;
    bool takesLongName; // the format allows a name of any length there
    // damagedInput checks whether a lenient reader refuses only for intact input.
    bool lenient;       // reads what it can of damaged input: refusing is not required
    // Where the file goes in the sandbox; empty for a server's answer.
    std::function<QString(const Sandbox&)> file;
    // Receives the content too, so a server reader can serve it instead of reading a file.
    std::function<Outcome(const Sandbox&, const QByteArray& content)> read;
    // Makes Refuses expect a refusal for every damage, intact included.
    bool failure = false; // an answer that says the request failed: refused whatever it holds
};

// Built afresh on each call with the same order, since rows refer to readers by their index.
std::vector<Reader> Readers()
{
    using zarn::networking::NetworkApiInterface;
    // Each helper returns a function from a Sandbox to the path where a reader expects its file.
    const auto inShow = [](const char* name) { return [name](const Sandbox& s) { return s.Show() + "/" + name; }; };
    const auto inData = [](const char* name) { return [name](const Sandbox& s) { return s.Data() + "/" + name; }; };
    const auto inRoot = [](const Sandbox& s) { return s.ServerRoot() + "/server.json"; };
    // Wraps a request so each read starts its own CannedServer answering with the content. The
    // server lives only for that one call.
    const auto served = [](auto request) {
        return [request](const Sandbox&, const QByteArray& content) {
            CannedServer server(content);
            NetworkApiInterface api(server.Base());
            api.SetCredential(kAuth, 1);
            return request(api);
        };
    };
    return {
        {"show.json", "show.json",
         R"({"format":"1.0","showId":"lanterns","songs":[{"number":"1","title":"@NAME@","startTick":0,"lengthTicks":1920}]})",
         R"({"format":1.0,"showId":["lanterns"],"songs":{"number":"1"}})",
         R"({"format":"1.0","showId":"lanterns","ppq":)" + kHuge + R"(,"songs":[]})", true, false, inShow("show.json"),
         [](const Sandbox& s, const QByteArray&) {
             // ShowDefinition::LoadFromFile throws on a file it cannot read, which Throwing
             // records as a refusal.
             return Throwing([&] { zarn::player::ShowDefinition::LoadFromFile(Path(s.Show() + "/show.json")); });
         }},
        {"change log", "lanterns-1.0.logdata",
         R"({"format":"1.0","version":{"major":1,"minor":0},"modified":1765324800,"networks":[],"outputPaths":[],)"
         R"("songs":{"1":{"attacca":0,"events":[{"code":"E","id":"E1.1","start":0,"end":0,"text":"@NAME@"}]}}})",
         R"({"format":"1.0","version":"1.0","modified":"yesterday","songs":[]})",
         R"({"format":"1.0","version":{"major":1,"minor":0},"modified":)" + kHuge + R"(,"songs":{}})", true, false,
         inShow("lanterns-1.0.logdata"),
         [](const Sandbox& s, const QByteArray&) {
             return Throwing([&] { CL::ChangeLogFile::Load(Path(s.Show() + "/lanterns-1.0.logdata")); });
         }},
        // The list of a show's logs reads each only as far as its time stamp.
        {"change log listing", "lanterns-1.0.logdata",
         R"({"format":"1.0","modified":1765324800,"songs":{"@NAME@":{}}})", R"({"modified":"yesterday"})",
         R"({"modified":)" + kHuge + "}", true, true, inShow("lanterns-1.0.logdata"),
         [](const Sandbox& s, const QByteArray&) {
             // Problem() reports rather than throws, and the row is lenient, so a damaged log may
             // still be read.
             return Problem(CL::ChangeLog(Path(s.Show() + "/lanterns-1.0.logdata"), "").Problem());
         }},
        {"shows.json", "shows.json",
         R"({"current":"lanterns","shows":[{"id":"lanterns","folder":"@NAME@","showName":"Lanterns"}]})",
         R"({"current":7,"shows":{"id":"lanterns"}})", R"({"shows":[{"id":)" + kHuge + "}]}", false, false,
         inData("shows.json"),
         [](const Sandbox& s, const QByteArray&) { return Throwing([&] { cmn::ShowStore store(Path(s.Data())); }); }},
        {"credential.json", "credential.json", R"({"showId":"lanterns","authHash":"abc","accountData":"@NAME@"})",
         R"({"showId":["lanterns"],"scoreKey":12})", R"({"showId":"lanterns","authHash":)" + kHuge + "}", true, false,
         inShow("credential.json"),
         [](const Sandbox& s, const QByteArray&) {
             // A credential file the reader cannot take counts as refused only if
             // TryReadFromFolder throws.
             return Throwing([&] { cmn::ShowCredential::TryReadFromFolder(Path(s.Show())); });
         }},
        // Its members carry no names: a member it does not know has the long one.
        {"osc_settings.zarn", "osc_settings.zarn", R"({"version":"1.0","oscEnabled":true,"oscListenPort":9000,"@NAME@":1})",
         R"({"version":"1.0","oscEnabled":"yes","oscListenPort":"9000"})",
         R"({"version":"1.0","oscEnabled":true,"oscListenPort":)" + kHuge + "}", true, false,
         inData("osc_settings.zarn"),
         [](const Sandbox& s, const QByteArray&) {
             zarn::osc::OscSettings settings;
             // ReadOscSettings returns its problem as a string, empty on success.
             return Problem(zarn::osc::ReadOscSettings(settings, Path(s.Data() + "/osc_settings.zarn")));
         }},
        {"midi_commands.json", "midi_commands.json",
         R"({"format":"@NAME@","commands":[{"id":1,"status":144,"channel":0,"note":60}]})",
         R"({"format":"1.0","commands":[{"id":"1","status":144,"channel":[0],"note":60}]})",
         R"({"format":"1.0","commands":[{"id":1,"status":144,"channel":0,"note":)" + kHuge + "}]}", true, false,
         inData("midi_commands.json"),
         [](const Sandbox& s, const QByteArray&) {
             zarn::midi::MidiCommandCenter center(std::make_unique<zarn::midi::FakeMidiInputBackend>(
                                                      std::vector<std::string>{}),
                                                  Path(s.Data() + "/midi_commands.json"), {});
             // The center reads its file while it is constructed, so the problem is already known
             // here.
             return Problem(center.LastStorageProblem());
         }},
        {"outputpathdevices.json (engine)", "outputpathdevices.json",
         R"({"outputpaths":[{"id":"@NAME@","hwid":"sink-a"}]})", R"({"outputpaths":[{"id":7,"hwid":null}]})",
         R"({"outputpaths":[{"id":"main","hwid":)" + kHuge + "}]}", true, false, inShow("outputpathdevices.json"),
         [](const Sandbox& s, const QByteArray&) {
             std::string problem;
             // Read reports through the string it is given rather than by throwing.
             zarn::player::OutputPathDevices::Read(Path(s.Show()), &problem);
             return Problem(problem);
         }},
        {"outputpathdevices.json (window)", "outputpathdevices.json",
         R"({"outputpaths":[{"id":"@NAME@","hwid":"sink-a"}]})", R"({"outputpaths":{"id":"main"}})",
         R"({"outputpaths":[{"id":)" + kHuge + R"(,"hwid":""}]})", true, false, inShow("outputpathdevices.json"),
         [](const Sandbox& s, const QByteArray&) {
             return Throwing(
                 [&] { zarn::player::OutputPathDevices::ReadWhole(Path(s.Show() + "/outputpathdevices.json")); });
         }},
        // A file:// server root is served by the program itself.
        {"server.json of a server root", "server.json",
         R"({"authHash":"6c616e7465726e73","record":{"id":"lanterns","showName":"@NAME@"}})",
         R"({"authHash":["6c616e7465726e73"],"record":"lanterns"})", R"({"authHash":)" + kHuge + "}", true, false,
         inRoot,
         [](const Sandbox& s, const QByteArray&) {
             // The file URL of the sandbox's server root, so the API reads server.json from disk.
             NetworkApiInterface api(zarn::tools::ShowInstaller::FileUrl(Path(s.ServerRoot())));
             api.SetCredential(kAuth, 1);
             return Answer(api.GetAllShowFiles());
         }},
        {"server.json of the show installer", "server.json",
         R"({"authHash":"6c616e7465726e73","record":{"id":"@NAME@","showName":"Lanterns"}})",
         R"({"authHash":"6c616e7465726e73","record":{"id":7}})", R"({"authHash":"x","record":{"id":)" + kHuge + "}}",
         false, false, inRoot,
         [](const Sandbox& s, const QByteArray&) {
             // The one reader allowed to write: on success it creates data/shows.json.
             return Throwing([&] { zarn::tools::ShowInstaller::Install(Path(s.ServerRoot()), Path(s.Data())); });
         }},
        {"the server's list of show files", "/show/files",
         R"({"record":{"id":"lanterns","showName":"@NAME@"},"files":[]})", R"({"record":[],"files":{"path":7}})",
         R"({"files":[{"kind":"SHOW","path":"show.json","size":)" + kHuge + R"(,"sha256":""}]})", true, false, nullptr,
         served([](NetworkApiInterface& api) { return Answer(api.GetAllShowFiles()); })},
        // Its entries carry no names: a member it does not know holds the long one.
        {"the server's list of change logs", "/changelogs",
         R"({"logs":[{"major":1,"minor":0,"date":0,"note":"@NAME@"}]})", R"({"logs":[{"major":"1","minor":0}]})",
         R"({"logs":[{"major":1,"minor":0,"date":)" + kHuge + "}]}", true, false, nullptr,
         served([](NetworkApiInterface& api) { return Answer(api.GetAvailableLogs()); })},
        // The message of a failed request is read from its answer too.
        {"the server's error answer", "HTTP 500", R"({"error":"No such show: @NAME@"})", R"({"error":["x"]})",
         R"({"error":)" + kHuge + "}", true, false, nullptr,
         [](const Sandbox&, const QByteArray& content) {
             // A 500 status with the content as its body. The failure flag makes this row refused
             // whatever the body holds.
             CannedServer server(content, "500 Internal Server Error");
             NetworkApiInterface api(server.Base());
             api.SetCredential(kAuth, 1);
             return Answer(api.GetLatestLog());
         },
         true},
        {"the server's link to a change log", "/changelogs/1.0/link",
         R"({"major":1,"minor":0,"date":0,"link":"http://127.0.0.1/x","fileName":"@NAME@-1.0.logdata"})",
         R"({"major":1,"minor":0,"date":0,"link":["http://127.0.0.1/x"],"fileName":1})",
         R"({"major":)" + kHuge + R"(,"minor":0,"date":0,"link":"x","fileName":"x-1.0.logdata"})", false, false,
         nullptr, served([](NetworkApiInterface& api) { return Answer(api.GetChangelogLinkByVersion(1, 0)); })},
    };
}

QByteArray Content(const Reader& reader, Damage damage)
{
    // QByteArray::replace changes the array it is called on, so intact is copied first and the
    // reader's template stays untouched for the next row.
    const auto named = [&reader](const QByteArray& name) { return QByteArray(reader.intact).replace(kName, name); };
    const QByteArray intact = named("Lanterns");
    switch (damage) {
    case Damage::None: return intact;
    case Damage::Empty: return {};
    // Half the bytes, rounded down, so the input ends in the middle of a value or a name.
    case Damage::Truncated: return intact.left(intact.size() / 2);
    case Damage::Garbage: return Garbage();
    // A million unclosed arrays, to reach any limit on nesting without the reader recursing past
    // the stack.
    case Damage::DeepNesting: return QByteArray(1000000, '[');
    case Damage::WrongTypes: return reader.wrongTypes;
    case Damage::HugeNumbers: return reader.hugeNumbers;
    // As a file cut short by a crash and padded with zeros.
    case Damage::NulBytes: return intact + QByteArray(64, '\0');
    case Damage::LongName: return named(QByteArray(kLongNameLength, 'n'));
    // Invalid bytes inside an otherwise well-formed name.
    case Damage::InvalidUtf8: return named("Lan\xC3\x28\xFFterns");
    }
    // After a switch covering every enumerator, only a Damage value outside the enum gets here.
    return {};
}

// For example, show.json with a long name is not refused, since its takesLongName is true.
// shows.json with the same name is refused, and the error answer is refused even intact.
bool Refuses(const Reader& reader, Damage damage)
{
    if (reader.failure)
        return true;
    if (damage == Damage::None)
        return false;
    if (damage == Damage::LongName)
        return !reader.takesLongName;
    return true;
}

// The name of a file a damaged settings file was set aside as.
QRegularExpression KeptName(const QString& name)
{
    return QRegularExpression("^" + QRegularExpression::escape(name) + R"(\.broken-\d{8}-\d{6}(-\d+)?$)");
}

QStringList KeptFiles(const QString& folder, const QString& name)
{
    // Sorted by name, and Hidden is included, so a kept file starting with a dot is still found.
    return QDir(folder).entryList({name + ".broken-*"}, QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Lets Damage be a QTest data column.
Q_DECLARE_METATYPE(Damage)

class TestJsonReaders : public QObject
{
    Q_OBJECT

private slots:
    void damagedInput_data();
    void damagedInput();
    void damagedSettingsAreKeptBeforeAWrite_data();
    void damagedSettingsAreKeptBeforeAWrite();
    void aKeptFileNeverReplacesAnother();
    void aFailedWriteLeavesTheDamagedFileInPlace();
    void aFileThatCannotBeKeptIsNotWrittenOver();
};

void TestJsonReaders::damagedInput_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<Damage>("damage");
    const auto readers = Readers();
    // One row per reader and damage: 15 readers × 10 damages gives 150 rows.
    for (std::size_t i = 0; i < readers.size(); ++i) {
        for (const auto& [damage, name] : kDamages)
            QTest::addRow("%s: %s", readers[i].name, name) << int(i) << damage;
    }
}

void TestJsonReaders::damagedInput()
{
    QFETCH(int, reader);
    QFETCH(Damage, damage);
    const Reader r = Readers().at(static_cast<std::size_t>(reader));
    Sandbox sandbox;
    const QByteArray content = Content(r, damage);
    // Server readers have no file; read hands their content to the server instead.
    if (r.file)
        Sandbox::Put(r.file(sandbox), content);
    // Taken after the input is written, so the input file itself must also come through unchanged.
    const auto before = sandbox.Files();

    QElapsedTimer timer;
    timer.start();
    const Outcome outcome = r.read(sandbox, content);
    // Far more than any of these takes even instrumented: what is over it hangs.
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed()) + " ms"));

    // A lenient reader may read what it can of damaged input, so only its intact case is checked.
    if (!r.lenient || damage == Damage::None)
        QVERIFY2(outcome.refused == Refuses(r, damage),
                 outcome.refused ? outcome.message.c_str() : "read without a word");
    if (outcome.refused) {
        QVERIFY2(outcome.message.find(r.names) != std::string::npos, outcome.message.c_str());
        // Plain words, not a wall of the input: a long name may be quoted, nothing more.
        QVERIFY2(outcome.message.size() < 1000 + kLongNameLength, outcome.message.c_str());
    }

    // A reader writes nothing; only the installer, which writes the show store into the data
    // folder when it can.
    const auto after = sandbox.Files();
    for (const auto& [path, bytes] : before) {
        QVERIFY2(after.count(path), qPrintable(path + " is gone"));
        QVERIFY2(after.at(path) == bytes, qPrintable(path + " was changed"));
    }
    for (const auto& [path, bytes] : after) {
        // Only data/shows.json may appear, and only when the read succeeded.
        if (!before.count(path))
            QVERIFY2(path == QLatin1String("data/shows.json") && !outcome.refused, qPrintable(path + " was written"));
    }
}

void TestJsonReaders::damagedSettingsAreKeptBeforeAWrite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("kept");
    const QByteArray osc = R"({"version":"1.0","oscEnabled":true,"oscListenPort":9000})";
    const QByteArray midi = R"({"format":"1.0","commands":[{"id":2,"status":144,"channel":0,"note":61}]})";
    const QByteArray devices = R"({"outputpaths":[{"id":"main","hwid":"sink-a"}]})";
    struct Row
    {
        const char* name;
        QByteArray intact;
        QByteArray partlyRead; // what the program reads only a part of
    };
    // Three settings files, each with five rows; every row but the intact one expects the stored
    // file to be kept.
    for (const Row& row : {Row{"osc_settings.zarn", osc, R"({"version":"1.0","oscEnabled":"yes","oscListenPort":9000})"},
                           Row{"midi_commands.json", midi,
                               R"({"format":"1.0","commands":[{"id":2,"status":144,"channel":0,"note":61},{"id":99}]})"},
                           Row{"outputpathdevices.json", devices,
                               R"({"outputpaths":[{"id":"main","hwid":"sink-a"},{"id":"side"}]})"}}) {
        QTest::addRow("%s: intact", row.name) << row.name << row.intact << false;
        QTest::addRow("%s: partly read", row.name) << row.name << row.partlyRead << true;
        QTest::addRow("%s: garbage", row.name) << row.name << Garbage() << true;
        QTest::addRow("%s: a million [", row.name) << row.name << QByteArray(1000000, '[') << true;
        // Still valid JSON once the leading 2 MiB of spaces is skipped, yet expected to be set
        // aside, so size alone counts as damage here.
        QTest::addRow("%s: too large", row.name) << row.name << QByteArray(2 * 1024 * 1024, ' ') + row.intact << true;
    }
}

void TestJsonReaders::damagedSettingsAreKeptBeforeAWrite()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    QFETCH(bool, kept);
    Sandbox sandbox;
    // The output path devices live in the show folder; the other two files live in the data
    // folder.
    const QString folder = name == QLatin1String("outputpathdevices.json") ? sandbox.Show() : sandbox.Data();
    const QString file = folder + "/" + name;
    Sandbox::Put(file, stored);
    const auto before = sandbox.Files();

    // Each as the program writes it: the OSC settings window's save, a MIDI assignment, the
    // output paths window's save.
    QByteArray written;
    if (name == QLatin1String("osc_settings.zarn")) {
        std::string why;
        // The new settings are read back, so the write must have replaced the damaged file and not
        // merely kept a copy.
        QVERIFY2(zarn::osc::WriteOscSettings(zarn::osc::OscSettings(false, 9001), Path(file), &why), why.c_str());
        zarn::osc::OscSettings read;
        QCOMPARE(zarn::osc::ReadOscSettings(read, Path(file)), std::string());
        QCOMPARE(read, zarn::osc::OscSettings(false, 9001));
    } else if (name == QLatin1String("midi_commands.json")) {
        zarn::midi::MidiCommandCenter center(
            std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{}), Path(file), {});
        // The center sets a damaged file aside while loading and says so. Its message names the
        // kept file with a "<date and time>" placeholder rather than the actual stamp.
        QCOMPARE(center.LastStorageProblem().empty(), !kept);
        if (kept)
            QVERIFY2(center.LastStorageProblem().find(name.toStdString() + ".broken-<date and time>")
                         != std::string::npos,
                     center.LastStorageProblem().c_str());
        // 0x90 is status 144, as in the stored rows.
        center.SetCommand(1, 0x90, 0, 60);
        QCOMPARE(center.LastStorageProblem(), std::string());
        // A second center re-reads the file to confirm that the assignment was written over the
        // damaged content.
        zarn::midi::MidiCommandCenter reread(
            std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{}), Path(file), {});
        QCOMPARE(reread.LastStorageProblem(), std::string());
        QCOMPARE(reread.Learned().count(1), std::size_t(1));
    } else {
        // Writes an empty list of output paths, which ReadWhole must then return.
        zarn::player::OutputPathDevices::Write(Path(file), R"({"outputpaths":[]})");
        QVERIFY(zarn::player::OutputPathDevices::ReadWhole(Path(file)).empty());
    }

    const QStringList keptFiles = KeptFiles(folder, name);
    QCOMPARE(keptFiles.size(), kept ? 1 : 0);
    if (kept) {
        QVERIFY2(KeptName(name).match(keptFiles[0]).hasMatch(), qPrintable(keptFiles[0]));
        QFile keptFile(folder + "/" + keptFiles[0]);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        // The kept copy holds exactly the damaged bytes that were stored.
        QVERIFY(keptFile.readAll() == stored);
    }
    // Nothing else came or went, and nobody else's file changed.
    const auto after = sandbox.Files();
    // At most one new file, the kept copy, and only when the stored file was damaged.
    QCOMPARE(after.size(), before.size() + (kept ? 1 : 0));
    for (const auto& [path, bytes] : before) {
        // The settings file itself is expected to change; every other file must stay as it was.
        if (!path.endsWith(name))
            QVERIFY2(after.count(path) && after.at(path) == bytes, qPrintable(path));
    }
}

void TestJsonReaders::aKeptFileNeverReplacesAnother()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("osc_settings.zarn");
    Sandbox::Put(file, "first");
    const auto first = zarn::BrokenFile::SetAside(Path(file));
    // Within the same second the next name is "-2": a link to nowhere there is someone's too.
    const QString link = QString::fromStdString(first.string()) + "-2";
    // A dangling link at the name the next copy would take: SetAside must pick another name rather
    // than write through it or replace it.
    QVERIFY(QFile::link(dir.filePath("nowhere"), link));
    Sandbox::Put(file, "second");
    const auto second = zarn::BrokenFile::SetAside(Path(file));
    Sandbox::Put(file, "third");
    const auto third = zarn::BrokenFile::SetAside(Path(file));

    // Three set-asides of the same name give three different kept files.
    QVERIFY(first != second && second != third && first != third);
    for (const auto& [kept, bytes] : {std::pair{first, QByteArray("first")}, std::pair{second, QByteArray("second")},
                                      std::pair{third, QByteArray("third")}}) {
        QVERIFY2(KeptName("osc_settings.zarn").match(QString::fromStdString(kept.filename().string())).hasMatch(),
                 kept.c_str());
        QFile keptFile(QString::fromStdString(kept.string()));
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), bytes);
    }
    // SetAside moves the file rather than copying it, so the original name is free again.
    QVERIFY(!QFileInfo::exists(file));
    // The dangling link is left as it was, still pointing at the missing file.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), dir.filePath("nowhere"));
}

void TestJsonReaders::aFailedWriteLeavesTheDamagedFileInPlace()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("midi_commands.json");
    Sandbox::Put(file, "garbage");
    // The writer throws, and the exception reaches the caller of Replace.
    QVERIFY_EXCEPTION_THROWN(zarn::BrokenFile::Replace(Path(file), true,
                                                       [] { throw std::runtime_error("the disk is full"); }),
                             std::runtime_error);
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("garbage"));
    // Neither a kept copy nor any other file is left behind by the failed write.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"midi_commands.json"});
}

void TestJsonReaders::aFileThatCannotBeKeptIsNotWrittenOver()
{
    // Root ignores the folder's missing write permission, so the test would not show what it means
    // to.
    if (::geteuid() == 0)
        QSKIP("root may rename in a read-only folder");
    QTemporaryDir dir;
    const QString folder = dir.filePath("locked");
    QVERIFY(QDir().mkpath(folder));
    const QString osc = folder + "/osc_settings.zarn";
    const QString midi = folder + "/midi_commands.json";
    Sandbox::Put(osc, "garbage");
    Sandbox::Put(midi, "garbage");
    // Read and search only: the files can still be read, but nothing in the folder can be renamed
    // or created.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    std::string why;
    const bool oscWritten = zarn::osc::WriteOscSettings(zarn::osc::OscSettings(), Path(osc), &why);
    zarn::midi::MidiCommandCenter center(std::make_unique<zarn::midi::FakeMidiInputBackend>(std::vector<std::string>{}),
                                         Path(midi), {});
    center.SetCommand(1, 0x90, 0, 60);
    // Write permission is restored before any check, so QTemporaryDir can still remove the folder
    // when a check fails and returns early.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(!oscWritten);
    QVERIFY2(why.find("osc_settings.zarn") != std::string::npos, why.c_str());
    QVERIFY2(center.LastStorageProblem().find("midi_commands.json") != std::string::npos,
             center.LastStorageProblem().c_str());
    for (const QString& path : {osc, midi}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("garbage"));
    }
    // Still only the two original files: no kept copy and nothing half-written.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

CORVANE_GUILESS_TEST_CLASS(TestJsonReaders)
#include "tst_json_readers.moc"
