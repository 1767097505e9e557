// The output paths window and its controller, over a plain window as the main window would hold
// them and a show folder of the test's own: the device file's reader and writer, the model, the
// controller's construction, naming, changes and deletions, and the window and its form driven
// as the operator drives them. The devices are the test's (DeviceControlWin32's testing list).
#include "DeviceControlWin32.h"
#include "CapturedStream.h"
#include "OutputPathsManagerController.h"
#include "OutputPathsModel.h"
#include "QmlModuleLoader.h"
#include "zarn_core/Directories.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

using zarn::audio::AudioDevice;
using zarn::audio::DeviceControlWin32;
using zarn::qt::OutputPathsManagerController;
using zarn::qt::OutputPathsModel;
using PathMap = std::map<std::string, CL::OutputPath>;

// PathMap is registered so QTest data rows can carry it. The alias is needed because the comma
// inside the map's template arguments would split the macro's argument.
Q_DECLARE_METATYPE(PathMap)

namespace {

// The device list installed for every test, each entry a name and then an id. The window's device
// list puts "(default)" first, so here index 1 is the built-in output and index 2 is the USB
// interface.
const std::vector<AudioDevice> kDevices = {
    {"Built-in Output", "sink-builtin"},
    {"USB Interface", "sink-usb"},
};

// Path p uses the default device (empty id) and q uses the USB interface by id, with no device
// name given.
PathMap TwoPaths()
{
    return {{"p", CL::OutputPath("p", "Main", "")}, {"q", CL::OutputPath("q", "Stage Left", "sink-usb")}};
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty one
// compare alike.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // On failure this QVERIFY returns only from WriteBytes, and the caller carries on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestOutputPaths : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readerMessages_data();
    void readerMessages();
    void readerTakesTheLaterOfTwoEntriesAndIgnoresUnknownMembers();
    void writerBytes_data();
    void writerBytes();
    void aFailedWriteIsReportedOnceAndChangesNothing();
    void aDamagedFileIsKeptBesideTheNewOne();

    void modelKeepsTheListModelContract();
    void addReplacesByIdOrAppends();
    void removeSignalsWhileTheRowStillExists();
    void setDataRefusesRowsOutsideTheList();

    void constructionWithoutADeviceFile();
    void constructionAppliesTheSavedDevices();
    void constructionIgnoresAFileItCannotRead();
    void anEmptyShowSetsNoCurrentRow();
    void creatingMainTwice();
    void numbering_data();
    void numbering();
    void aRenameToAnExistingNameIsAccepted();
    void deleteNeedsACurrentRowAndLeavesTheFile();
    void closePrintsItsLineAndHides();

    void editAndDeleteFollowTheCurrentRow();
    void newPathAfterEdit();
    void cancelAndTitleBarCloseSendNothing();
    void editOfADefaultDevicePathSelectsDefault();
    void editOfAVanishedDeviceKeepsItsIdAndName();
    void twoDevicesOfOneNameStayApart();

private:
    std::unique_ptr<OutputPathsManagerController> Make(const PathMap& paths);
    // The controller finds this file through the show directory that init points at the temporary
    // folder.
    QString DeviceFile() const { return showDir_->filePath(QStringLiteral("outputpathdevices.json")); }
    QQuickWindow* Window(const OutputPathsManagerController& manager) const
    {
        return qobject_cast<QQuickWindow*>(manager.GetQmlObject());
    }
    QQuickWindow* Tool(const OutputPathsManagerController& manager) const
    {
        return Window(manager)->property("pathTool").value<QQuickWindow*>();
    }
    QQuickItem* Part(QQuickWindow* window, const char* name) const
    {
        return window->findChild<QQuickItem*>(QLatin1String(name));
    }
    void Click(QQuickItem* item) const;
    void Show(const OutputPathsManagerController& manager) const;

    // A fresh temporary show folder per test, deleted with its contents when reset.
    std::unique_ptr<QTemporaryDir> showDir_;
    std::unique_ptr<QQmlEngine> qml_;
    // A plain window standing in for the main window as the parent of each controller's window.
    std::unique_ptr<QQuickWindow> mainWindow_;
};

void TestOutputPaths::init()
{
    // QML warnings also fail the test, so a binding or type error in the window's QML is not
    // passed over.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect|QML|qml")));
    showDir_ = std::make_unique<QTemporaryDir>();
    // Must be set before any controller is made, because the controllers read the device file from
    // the show directory.
    directories.SetShowDirectory(showDir_->path().toStdString());
    // The test devices replace the machine's own, so the device list and ids are the same
    // everywhere.
    DeviceControlWin32::SetDevicesForTesting(kDevices);
    qml_ = std::make_unique<QQmlEngine>();
    // The engine gets the same module setup as the application's, so the window's QML imports
    // resolve.
    zarn::qt::QmlModuleLoader::PrepareEngine(*qml_);
    mainWindow_ = std::make_unique<QQuickWindow>();
    mainWindow_->resize(700, 500);
    mainWindow_->show();
}

void TestOutputPaths::cleanup()
{
    // Windows and the engine go first, then pending deferred deletes are run while the show
    // directory and test devices are still set. The temporary folder is removed last.
    mainWindow_.reset();
    qml_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DeviceControlWin32::SetDevicesForTesting(std::nullopt);
    directories.SetShowDirectory("");
    showDir_.reset();
}

std::unique_ptr<OutputPathsManagerController> TestOutputPaths::Make(const PathMap& paths)
{
    // Hidden straight after construction, so tests that never call Show work on a window that is
    // not on screen.
    auto manager = std::make_unique<OutputPathsManagerController>(paths, qml_.get(), mainWindow_.get());
    manager->SetVisible(false);
    return manager;
}

void TestOutputPaths::Show(const OutputPathsManagerController& manager) const
{
    // The const_cast lets Show share the const controller reference that the other helpers take.
    // Waiting for exposure makes sure later clicks land on a laid-out window.
    const_cast<OutputPathsManagerController&>(manager).SetVisible(true);
    QVERIFY(QTest::qWaitForWindowExposed(Window(manager)));
}

void TestOutputPaths::Click(QQuickItem* item) const
{
    QVERIFY(item);
    // A click on a disabled or hidden item would do nothing without a sign, so both states are
    // checked first.
    QVERIFY(item->isEnabled());
    QVERIFY(item->isVisible());
    // The item's centre is mapped into scene coordinates because the click is sent to the item's
    // window as a whole.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

// --- the device file ---

void TestOutputPaths::readerMessages_data()
{
    // "<missing>" is a marker for "write no file", not content that is ever written.
    QTest::addColumn<QByteArray>("content"); // "<missing>": no file at all
    QTest::addColumn<QString>("message");    // empty: read without error
    QTest::addColumn<int>("entries");
    // "%1" is replaced with the device file's path before comparing.
    QTest::newRow("no file") << QByteArray("<missing>") << QStringLiteral("The Output path config file %1 does not exist.") << 0;
    QTest::newRow("empty file") << QByteArray()
                                << QStringLiteral("The output path config file has a parse error: 1 The document is empty.") << 0;
    // A truncated document. Only the message's start is fixed, since the parser's details follow
    // it.
    QTest::newRow("not JSON") << QByteArray("{\"outputpaths\": [")
                              << QStringLiteral("The output path config file has a parse error: ") << 0;
    QTest::newRow("other members only")
        << QByteArray(R"({"paths":[]})")
        << QStringLiteral("The output path config file does not contain a field called \"outputpaths\" and cannot be read.")
        << 0;
    QTest::newRow("empty list") << QByteArray(R"({"outputpaths":[]})") << QString() << 0;
    QTest::newRow("first without id") << QByteArray(R"({"outputpaths":[{"hwid":"x"}]})")
                                      << QStringLiteral("The first outputpath found  does not have an id. Failing.") << 0;
    QTest::newRow("second without id")
        << QByteArray(R"({"outputpaths":[{"id":"A","hwid":""},{"hwid":"x"}]})")
        << QStringLiteral("The outputpath after the outputpath with id A  does not have an id. Failing.") << 0;
    QTest::newRow("without hwid") << QByteArray(R"({"outputpaths":[{"id":"A"}]})")
                                  << QStringLiteral("The outputpath with id A  does not have a hwid. Failing.") << 0;
    // Shapes nothing above looks at: each named, none reaching RapidJSON's assertions.
    QTest::newRow("top level a list") << QByteArray(R"([{"outputpaths":[]}])")
                                      << QStringLiteral("The output path config file does not hold a JSON object and cannot be read.") << 0;
    QTest::newRow("top level a text") << QByteArray(R"("outputpaths")")
                                      << QStringLiteral("The output path config file does not hold a JSON object and cannot be read.") << 0;
    QTest::newRow("outputpaths an object") << QByteArray(R"({"outputpaths":{"id":"A","hwid":""}})")
                                           << QStringLiteral("The field \"outputpaths\" of the output path config file is not a list.") << 0;
    QTest::newRow("element a text") << QByteArray(R"({"outputpaths":["A"]})")
                                    << QStringLiteral("The first outputpath found  is not an object. Failing.") << 0;
    QTest::newRow("id a number") << QByteArray(R"({"outputpaths":[{"id":7,"hwid":""}]})")
                                 << QStringLiteral("The first outputpath found  has an id that is not a text. Failing.") << 0;
    QTest::newRow("hwid null") << QByteArray(R"({"outputpaths":[{"id":"A","hwid":null}]})")
                               << QStringLiteral("The outputpath with id A  has a hwid that is not a text. Failing.") << 0;
    QTest::newRow("two entries") << QByteArray(R"({"outputpaths":[{"id":"A","hwid":"x"},{"id":"B","hwid":""}]})")
                                 << QString() << 2;
}

// Messages are compared by prefix, spacing included. A std::runtime_error must be expected and
// must start with the row's message. Otherwise no message may be expected and the entry count must
// match. Any other exception type escapes and fails the row.
void TestOutputPaths::readerMessages()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(int, entries);
    if (content != "<missing>")
        WriteBytes(DeviceFile(), content);
    const std::string path = DeviceFile().toStdString();
    try {
        const PathMap read = OutputPathsManagerController::ReadDeviceFile(path);
        QVERIFY2(message.isEmpty(), "no error was raised");
        QCOMPARE(read.size(), std::size_t(entries));
    } catch (const std::runtime_error& e) {
        QVERIFY2(!message.isEmpty(), e.what());
        const QString expected = message.contains(QLatin1String("%1")) ? message.arg(DeviceFile()) : message;
        QVERIFY2(QString::fromStdString(e.what()).startsWith(expected), e.what());
    }
}

void TestOutputPaths::readerTakesTheLaterOfTwoEntriesAndIgnoresUnknownMembers()
{
    // Two entries share id A, and "version" and "name" are members the reader does not use.
    WriteBytes(DeviceFile(), R"({"version":2,"outputpaths":[{"id":"A","hwid":"first","name":"x"},{"id":"A","hwid":"second"}]})");
    const PathMap read = OutputPathsManagerController::ReadDeviceFile(DeviceFile().toStdString());
    QCOMPARE(read.size(), std::size_t(1));
    QCOMPARE(read.at("A").GetDeviceId(), std::string("second"));
    // A name in the file is not read: the device file carries only ids and hardware ids.
    QCOMPARE(read.at("A").GetName(), std::string());
}

void TestOutputPaths::writerBytes_data()
{
    QTest::addColumn<PathMap>("paths");
    QTest::addColumn<QByteArray>("bytes");
    // The std::map orders rows by id whatever the order written here. Names and the device name
    // "Name" are left out of the output, which holds only id and hwid.
    QTest::newRow("sorted by id") << PathMap{{"b", CL::OutputPath("b", "B", "hw-b")},
                                             {"a", CL::OutputPath("a", "A", "")},
                                             {"c", CL::OutputPath("c", "C", "hw-c", "Name")}}
                                  << QByteArray(R"({"outputpaths":[{"id":"a","hwid":""},{"id":"b","hwid":"hw-b"},{"id":"c","hwid":"hw-c"}]})");
    QTest::newRow("no rows") << PathMap{} << QByteArray(R"({"outputpaths":[]})");
    // In source, the id is q, a quote and a backslash, and the hwid holds a real tab and newline.
    // The writer must emit them as JSON escapes.
    QTest::newRow("escaped") << PathMap{{"q\"\\", CL::OutputPath("q\"\\", "", "tab\there\n")}}
                             << QByteArray(R"({"outputpaths":[{"id":"q\"\\","hwid":"tab\there\n"}]})");
}

void TestOutputPaths::writerBytes()
{
    QFETCH(PathMap, paths);
    QFETCH(QByteArray, bytes);
    QVERIFY(OutputPathsManagerController::WriteDeviceFile(DeviceFile().toStdString(), paths));
    QCOMPARE(FileBytes(DeviceFile()), bytes);
    // What the writer writes, the reader reads back.
    QCOMPARE(OutputPathsManagerController::ReadDeviceFile(DeviceFile().toStdString()).size(), paths.size());
}

void TestOutputPaths::aFailedWriteIsReportedOnceAndChangesNothing()
{
    // A folder standing where the device file should be makes the write fail without any file
    // being created.
    QVERIFY(QDir(showDir_->path()).mkdir(QStringLiteral("outputpathdevices.json")));
    auto manager = Make(TwoPaths());
    QSignalSpy errors(manager.get(), &zarn::qt::QmlController::error);
    QSignalSpy added(manager.get(), &OutputPathsManagerController::AddOutputPathSignal);
    manager->onPathCreationRequest(QStringLiteral("Side"), QStringLiteral("(default)"));
    QCOMPARE(errors.size(), 1);
    // Argument 1 of the error signal is the title text.
    QCOMPARE(errors[0][1].value<std::string>(), std::string("Output Paths Error"));
    QVERIFY(QFileInfo(DeviceFile()).isDir());
    QVERIFY(QDir(DeviceFile()).isEmpty());
    // The path itself was made: it is the file that could not be written.
    QCOMPARE(added.size(), 1);
    QCOMPARE(manager->GetModel()->rowCount(), 3);
}

void TestOutputPaths::aDamagedFileIsKeptBesideTheNewOne()
{
    // q lacks a hwid, so this file cannot be read.
    const QByteArray damaged = R"({"outputpaths":[{"id":"p","hwid":"sink-builtin"},{"id":"q"}]})";
    WriteBytes(DeviceFile(), damaged);
    auto manager = Make(TwoPaths());
    QSignalSpy errors(manager.get(), &zarn::qt::QmlController::error);
    manager->onPathCreationRequest(QStringLiteral("Side"), QStringLiteral("(default)"));
    QCOMPARE(errors.size(), 0);
    // The new file holds three paths: p, q and the created Side.
    QCOMPARE(OutputPathsManagerController::ReadDeviceFile(DeviceFile().toStdString()).size(), std::size_t(3));
    const QStringList kept = QDir(showDir_->path()).entryList({QStringLiteral("outputpathdevices.json.broken-*")});
    QCOMPARE(kept.size(), 1);
    // The damaged bytes are kept under the file name plus ".broken-" and digits in groups of eight
    // and six. Exactly one such copy is made.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^outputpathdevices\.json\.broken-\d{8}-\d{6}$)")).match(kept[0]).hasMatch(),
             qPrintable(kept[0]));
    QCOMPARE(FileBytes(showDir_->filePath(kept[0])), damaged);

    // A file that reads whole is simply replaced.
    manager->onPathCreationRequest(QStringLiteral("Back"), QStringLiteral("(default)"));
    QCOMPARE(errors.size(), 0);
    QCOMPARE(QDir(showDir_->path()).entryList({QStringLiteral("outputpathdevices.json.broken-*")}), kept);
}

// --- the model ---

void TestOutputPaths::modelKeepsTheListModelContract()
{
    OutputPathsModel model;
    // The tester checks the model's consistency after each change below and reports failures
    // through QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.AddOutputPath(CL::OutputPath("a", "Main", "hw", "Speaker"));
    model.AddOutputPath(CL::OutputPath("b", "Side", ""));
    // A second "a" replaces the first row rather than adding one, so removing row 0 leaves "Side"
    // alone.
    model.AddOutputPath(CL::OutputPath("a", "Main 2", "hw", "Speaker"));
    model.RemoveOutputPath(0);
    // The list is flat: an item has no children.
    QCOMPARE(model.rowCount(model.index(0)), 0);
    QVERIFY(!model.index(1).isValid());
    const QModelIndex row = model.index(0);
    QCOMPARE(model.data(row, OutputPathsModel::PathNameRole).toString(), QStringLiteral("Side"));
    QVERIFY(!model.data(row, Qt::UserRole).isValid());     // 256
    QVERIFY(!model.data(row, Qt::UserRole + 5).isValid()); // 261
    // The role names are what QML delegates use to reach each field.
    QCOMPARE(model.roleNames().value(OutputPathsModel::PathDeviceIdRole), QByteArray("path_device_id"));
    // A row outside the list gives an empty name rather than failing.
    QCOMPARE(model.PathName(5), QString());
}

void TestOutputPaths::addReplacesByIdOrAppends()
{
    OutputPathsModel model;
    model.AddOutputPath(CL::OutputPath("a", "Main", ""));
    QSignalSpy added(&model, &OutputPathsModel::AddOutputPathSignal);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // Same id, so row 0 is replaced in place. dataChanged carries an empty role list (all roles)
    // and AddOutputPathSignal is not emitted.
    model.AddOutputPath(CL::OutputPath("a", "Front", "hw", "Speaker"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(added.size(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex().row(), 0);
    QVERIFY(changed[0][2].value<QList<int>>().isEmpty());
    QCOMPARE(model.PathName(0), QStringLiteral("Front"));

    // A new id is appended, with both rowsInserted and AddOutputPathSignal carrying the path.
    model.AddOutputPath(CL::OutputPath("b", "Side", ""));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added[0][0].value<CL::OutputPath>().GetId(), std::string("b"));
}

void TestOutputPaths::removeSignalsWhileTheRowStillExists()
{
    OutputPathsModel model;
    model.AddOutputPath(CL::OutputPath("a", "Main", ""));
    model.AddOutputPath(CL::OutputPath("b", "Side", "hw"));
    int rowsWhenSignalled = -1;
    std::string removedId;
    // Records the row count from inside the signal, to show the signal comes before the row is
    // taken out.
    connect(&model, &OutputPathsModel::RemoveOutputPathSignal, this, [&](const CL::OutputPath& path) {
        rowsWhenSignalled = model.rowCount();
        removedId = path.GetId();
    });
    model.RemoveOutputPath(0);
    QCOMPARE(rowsWhenSignalled, 2);
    QCOMPARE(removedId, std::string("a"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.PathId(0), QStringLiteral("b"));
    // Row 1 is past the end after the first removal.
    model.RemoveOutputPath(1); // outside: nothing
    QCOMPARE(model.rowCount(), 1);
}

void TestOutputPaths::setDataRefusesRowsOutsideTheList()
{
    OutputPathsModel model;
    model.AddOutputPath(CL::OutputPath("a", "Main", ""));
    QSignalSpy added(&model, &OutputPathsModel::AddOutputPathSignal);
    const QVariant path = QVariant::fromValue(CL::OutputPath("a", "Front", "hw", "Speaker"));
    // Rows -1 and rowCount: an index made by hand, as a caller might.
    QVERIFY(!model.setData(model.index(-1), path, Qt::EditRole));
    QVERIFY(!model.setData(model.index(1), path, Qt::EditRole));
    // A value that is not an OutputPath is refused even on a valid row.
    QVERIFY(!model.setData(model.index(0), QStringLiteral("not a path"), Qt::EditRole));
    QCOMPARE(added.size(), 0);
    // An accepted setData announces the path with AddOutputPathSignal, like an append.
    QVERIFY(model.setData(model.index(0), path, Qt::EditRole));
    QCOMPARE(added.size(), 1);
    QCOMPARE(model.GetOutputPath(0), CL::OutputPath("a", "Front", "hw", "Speaker"));
    // A row past the end gives a default-constructed path.
    QCOMPARE(model.GetOutputPath(3), CL::OutputPath());
}

// --- the controller ---

void TestOutputPaths::constructionWithoutADeviceFile()
{
    PathMap paths = TwoPaths();
    // q now carries a device name, which the model shows as given.
    paths["q"] = CL::OutputPath("q", "Stage Left", "sink-usb", "USB Interface");
    auto manager = Make(paths);
    OutputPathsModel* model = manager->GetModel();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->PathName(0), QStringLiteral("Main"));
    QCOMPARE(model->PathDeviceName(1), QStringLiteral("USB Interface"));
    // With rows present the first one is made current.
    QCOMPARE(Window(*manager)->property("currentIndex").toInt(), 0);
    QCOMPARE(Window(*manager)->property("deviceList").toStringList(),
             (QStringList{"(default)", "Built-in Output", "USB Interface"}));
    QVERIFY(!Window(*manager)->isVisible());
    // Construction alone writes no device file.
    QVERIFY(!QFileInfo::exists(DeviceFile()));
}

void TestOutputPaths::constructionAppliesTheSavedDevices()
{
    // X for P; nothing for Q, which the engine had on the USB interface.
    WriteBytes(DeviceFile(), R"({"outputpaths":[{"id":"p","hwid":"sink-builtin"},{"id":"gone","hwid":"x"}]})");
    auto manager = Make(TwoPaths());
    OutputPathsModel* model = manager->GetModel();
    QCOMPARE(model->GetOutputPath(0), CL::OutputPath("p", "Main", "sink-builtin", "Built-in Output"));
    // The entry for "gone" matches no path and is dropped. q gets neither the engine's device id
    // nor a name.
    QCOMPARE(model->GetOutputPath(1), CL::OutputPath("q", "Stage Left", "", ""));
}

void TestOutputPaths::constructionIgnoresAFileItCannotRead()
{
    WriteBytes(DeviceFile(), R"({"outputpaths":[{"id":"p","hwid":"sink-builtin"},{"id":"q"}]})");
    auto manager = Make(TwoPaths());
    // All or nothing: the first entry was good, yet the engine's devices stand for both,
    // named from this machine's devices as a readable file's are.
    QCOMPARE(manager->GetModel()->PathDeviceId(0), QString());
    QCOMPARE(manager->GetModel()->PathDeviceId(1), QStringLiteral("sink-usb"));
    QCOMPARE(manager->GetModel()->PathDeviceName(1), QStringLiteral("USB Interface"));
}

void TestOutputPaths::anEmptyShowSetsNoCurrentRow()
{
    // With no rows, both the window and the controller report -1, not row 0.
    auto manager = Make({});
    QCOMPARE(manager->GetModel()->rowCount(), 0);
    QCOMPARE(Window(*manager)->property("currentIndex").toInt(), -1);
    QCOMPARE(manager->ReadCurrentIndex(), -1);
}

void TestOutputPaths::creatingMainTwice()
{
    auto manager = Make({});
    QSignalSpy added(manager.get(), &OutputPathsManagerController::AddOutputPathSignal);
    manager->onPathCreationRequest(QStringLiteral("Main"), QStringLiteral("(default)"));
    QCOMPARE(added.size(), 1);
    const CL::OutputPath first = added[0][0].value<CL::OutputPath>();
    QCOMPARE(first.GetName(), std::string("Main"));
    QCOMPARE(first.GetDeviceId(), std::string());
    // The default device is stored as an empty id, while the name "(default)" is kept on the path.
    QCOMPARE(first.GetDeviceName(), std::string("(default)"));
    // A fresh id in lowercase 8-4-4-4-12 hex groups.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                 .match(QString::fromStdString(first.GetId()))
                 .hasMatch(),
             first.GetId().c_str());
    // Creating a path rewrites the device file with that path's id and empty hwid.
    QCOMPARE(FileBytes(DeviceFile()), QByteArray("{\"outputpaths\":[{\"id\":\"" + QByteArray::fromStdString(first.GetId())
                                                 + "\",\"hwid\":\"\"}]}"));

    // The device index and device name are both set, in step as the window would leave them. Index
    // 2 is the USB interface.
    Window(*manager)->setProperty("chosenDeviceIndex", 2);
    manager->onPathCreationRequest(QStringLiteral("Main"), QStringLiteral("USB Interface"));
    QCOMPARE(added.size(), 2);
    const CL::OutputPath second = added[1][0].value<CL::OutputPath>();
    // "Main" is already taken, so the name is numbered.
    QCOMPARE(second.GetName(), std::string("Main 2"));
    QCOMPARE(second.GetDeviceId(), std::string("sink-usb"));
    QVERIFY(second.GetId() != first.GetId());
    QVERIFY(FileBytes(DeviceFile()).contains("\"hwid\":\"sink-usb\""));
}

void TestOutputPaths::numbering_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    // A row counts only if it is the name itself or the name, whitespace and a whole number. The
    // result is the name, one space and the highest number plus one, with a bare name counting as
    // 1. Main with Main 3 gives Main 4. When no row counts, the name is returned unchanged.
    QTest::newRow("none") << QStringList{} << "Main" << "Main";
    QTest::newRow("Main") << QStringList{"Main"} << "Main" << "Main 2";
    QTest::newRow("Main and Main 3") << QStringList{"Main", "Main 3"} << "Main" << "Main 4";
    QTest::newRow("Main 3 alone") << QStringList{"Main 3"} << "Main" << "Main 4";
    QTest::newRow("Main 2 before Main") << QStringList{"Main 2", "Main"} << "Main" << "Main 3";
    QTest::newRow("Main L, Side Main") << QStringList{"Main L", "Side Main"} << "Main" << "Main";
    // A tab counts as the gap, and 07 is read as 7, giving 8.
    QTest::newRow("leading zero, tab") << QStringList{"Main\t07"} << "Main" << "Main 8";
    // A number that does not fit in 32 bits does not count, so the name is free.
    QTest::newRow("beyond 32 bits") << QStringList{"Main 99999999999"} << "Main" << "Main";
    // 2147483647 plus one still comes out right, as 2147483648.
    QTest::newRow("highest 32-bit") << QStringList{"Main 2147483647"} << "Main" << "Main 2147483648";
    // Brackets and dots in the name are matched literally, so "Main 9" does not count for "M.in".
    QTest::newRow("Out (L twice") << QStringList{"Out (L"} << "Out (L" << "Out (L 2";
    QTest::newRow("Out (L) twice") << QStringList{"Out (L)", "Out (L) 4"} << "Out (L)" << "Out (L) 5";
    QTest::newRow("pattern characters") << QStringList{"M.in", "Main 9"} << "M.in" << "M.in 2";
    // An empty name becomes a space and a number, " 3" giving " 4".
    QTest::newRow("empty name") << QStringList{"", " 3"} << "" << " 4";
    // The blanks around the name are kept, and one more space goes before the number.
    QTest::newRow("blanks around") << QStringList{" Main "} << " Main " << " Main  2";
}

void TestOutputPaths::numbering()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, name);
    QFETCH(QString, result);
    auto manager = Make({});
    int id = 0;
    for (const QString& row : rows)
        manager->GetModel()->AddOutputPath(CL::OutputPath(std::to_string(++id), row.toStdString(), ""));
    QCOMPARE(QString::fromStdString(manager->MakeUniqueName(name.toStdString())), result);
}

void TestOutputPaths::aRenameToAnExistingNameIsAccepted()
{
    auto manager = Make(TwoPaths());
    QSignalSpy added(manager.get(), &OutputPathsManagerController::AddOutputPathSignal);
    Window(*manager)->setProperty("currentIndex", 1);
    Window(*manager)->setProperty("chosenDeviceIndex", 0);
    // A change takes the current row and chosen device from the window. A name clash with p is not
    // numbered on change.
    manager->onPathChangeRequest(QStringLiteral("Main"), QStringLiteral("(default)"));
    // A change is announced with the same signal as a creation.
    QCOMPARE(added.size(), 1);
    QCOMPARE(manager->GetModel()->GetOutputPath(1), CL::OutputPath("q", "Main", "", "(default)"));
    QCOMPARE(manager->GetModel()->PathName(0), QStringLiteral("Main"));
    // Both paths are rewritten, q now on the default device.
    QCOMPARE(FileBytes(DeviceFile()), QByteArray(R"({"outputpaths":[{"id":"p","hwid":""},{"id":"q","hwid":""}]})"));
}

void TestOutputPaths::deleteNeedsACurrentRowAndLeavesTheFile()
{
    WriteBytes(DeviceFile(), R"({"outputpaths":[{"id":"p","hwid":"sink-builtin"}]})");
    auto manager = Make(TwoPaths());
    QSignalSpy removed(manager.get(), &OutputPathsManagerController::RemoveOutputPathSignal);
    // With no current row, delete does nothing.
    Window(*manager)->setProperty("currentIndex", -1);
    manager->onDeleteOutputPath();
    QCOMPARE(removed.size(), 0);
    QCOMPARE(manager->GetModel()->rowCount(), 2);

    Window(*manager)->setProperty("currentIndex", 0);
    manager->onDeleteOutputPath();
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed[0][0].value<CL::OutputPath>().GetId(), std::string("p"));
    QCOMPARE(manager->GetModel()->rowCount(), 1);
    // Deleting leaves the device file as it was, p's entry included.
    QCOMPARE(FileBytes(DeviceFile()), QByteArray(R"({"outputpaths":[{"id":"p","hwid":"sink-builtin"}]})"));
}

void TestOutputPaths::closePrintsItsLineAndHides()
{
    auto manager = Make(TwoPaths());
    Show(*manager);
    CapturedStdout out;
    QMetaObject::invokeMethod(Window(*manager), "closeWindow");
    // Closing prints exactly this one line on stdout.
    QCOMPARE(out.Text(), std::string("CloseWindow_\n"));
    QVERIFY(!Window(*manager)->isVisible());
    // Shown again: the same rows and selection.
    Show(*manager);
    QCOMPARE(Window(*manager)->property("currentIndex").toInt(), 0);
}

// --- the window and its form ---

void TestOutputPaths::editAndDeleteFollowTheCurrentRow()
{
    auto manager = Make(TwoPaths());
    Show(*manager);
    QQuickWindow* window = Window(*manager);
    QVERIFY(Part(window, "editPathButton")->isEnabled());
    QVERIFY(Part(window, "deletePathButton")->isEnabled());
    // Each click deletes the current row, and the selection moves to the remaining row, so two
    // clicks empty the list.
    Click(Part(window, "deletePathButton"));
    Click(Part(window, "deletePathButton"));
    QCOMPARE(manager->GetModel()->rowCount(), 0);
    // The current row only drops to -1 once the window has caught up, hence the polling.
    QTRY_COMPARE(window->property("currentIndex").toInt(), -1);
    QVERIFY(!Part(window, "editPathButton")->isEnabled());
    QVERIFY(!Part(window, "deletePathButton")->isEnabled());
    QVERIFY(Part(window, "newPathButton")->isEnabled());
    QVERIFY(Part(window, "closePathsButton")->isEnabled());
}

void TestOutputPaths::newPathAfterEdit()
{
    auto manager = Make(TwoPaths());
    Show(*manager);
    QQuickWindow* window = Window(*manager);
    QQuickWindow* tool = Tool(*manager);
    window->setProperty("currentIndex", 1);
    Click(Part(window, "editPathButton"));
    QTRY_VERIFY(tool->isVisible());
    QCOMPARE(tool->property("pathName").toString(), QStringLiteral("Stage Left"));
    // The form's device index counts "(default)" at 0, so q's USB interface is at 2.
    QCOMPARE(tool->property("pathDeviceIndex").toInt(), 2);
    QCOMPARE(tool->title(), QStringLiteral("Edit Output Path"));
    tool->close();

    QSignalSpy added(manager.get(), &OutputPathsManagerController::AddOutputPathSignal);
    Click(Part(window, "newPathButton"));
    QTRY_VERIFY(QTest::qWaitForWindowExposed(tool));
    QCOMPARE(tool->title(), QStringLiteral("Create Output Path"));
    // The new-path form starts blank on the default device, not with what the edit left.
    QCOMPARE(tool->property("pathName").toString(), QString());
    QCOMPARE(tool->property("pathDevice").toString(), QStringLiteral("(default)"));
    tool->setProperty("pathName", QStringLiteral("Booth"));
    Click(Part(tool, "okButton"));
    QTRY_VERIFY(!tool->isVisible());
    QCOMPARE(added.size(), 1);
    QCOMPARE(manager->GetModel()->rowCount(), 3);
    // The created path is appended as row 2, on the default device.
    QCOMPARE(manager->GetModel()->PathName(2), QStringLiteral("Booth"));
    QCOMPARE(manager->GetModel()->PathDeviceName(2), QStringLiteral("(default)"));
}

void TestOutputPaths::cancelAndTitleBarCloseSendNothing()
{
    auto manager = Make(TwoPaths());
    Show(*manager);
    QQuickWindow* window = Window(*manager);
    QQuickWindow* tool = Tool(*manager);
    QSignalSpy added(manager.get(), &OutputPathsManagerController::AddOutputPathSignal);
    Click(Part(window, "editPathButton"));
    QTRY_VERIFY(QTest::qWaitForWindowExposed(tool));
    tool->setProperty("pathName", QStringLiteral("Renamed"));
    // Cancel sends nothing, so the name typed before it reaches neither the model nor the file.
    Click(Part(tool, "cancelButton"));
    QTRY_VERIFY(!tool->isVisible());
    Click(Part(window, "newPathButton"));
    QTRY_VERIFY(QTest::qWaitForWindowExposed(tool));
    // A plain window close on the form also sends nothing.
    tool->close();
    QVERIFY(!tool->isVisible());
    QCOMPARE(added.size(), 0);
    QCOMPARE(manager->GetModel()->PathName(0), QStringLiteral("Main"));
    QVERIFY(!QFileInfo::exists(DeviceFile()));
}

void TestOutputPaths::editOfADefaultDevicePathSelectsDefault()
{
    auto manager = Make(TwoPaths());
    Show(*manager);
    QQuickWindow* window = Window(*manager);
    QQuickWindow* tool = Tool(*manager);
    // The box showed another entry last.
    window->setProperty("currentIndex", 1);
    QMetaObject::invokeMethod(window, "openEditPath");
    // The form is left on index 2 from q, which the next edit must not keep.
    QCOMPARE(tool->property("pathDeviceIndex").toInt(), 2);
    tool->close();
    window->setProperty("currentIndex", 0);
    QMetaObject::invokeMethod(window, "openEditPath");
    // A path with an empty device id opens the form on "(default)".
    QCOMPARE(tool->property("pathDeviceIndex").toInt(), 0);
    QCOMPARE(tool->property("pathDevice").toString(), QStringLiteral("(default)"));
    QMetaObject::invokeMethod(tool, "accept");
    QCOMPARE(manager->GetModel()->GetOutputPath(0), CL::OutputPath("p", "Main", "", "(default)"));
}

void TestOutputPaths::editOfAVanishedDeviceKeepsItsIdAndName()
{
    WriteBytes(DeviceFile(), R"({"outputpaths":[{"id":"p","hwid":"sink-gone"},{"id":"q","hwid":"sink-usb"}]})");
    auto manager = Make(TwoPaths());
    // The saved hwid matches no device here, so the path keeps the id with no device name.
    QCOMPARE(manager->GetModel()->GetOutputPath(0), CL::OutputPath("p", "Main", "sink-gone", ""));
    Show(*manager);
    QQuickWindow* window = Window(*manager);
    QQuickWindow* tool = Tool(*manager);
    window->setProperty("currentIndex", 1);
    QMetaObject::invokeMethod(window, "openEditPath");
    tool->close();
    window->setProperty("currentIndex", 0);
    QMetaObject::invokeMethod(window, "openEditPath");
    // A device that is not in the list selects no entry.
    QCOMPARE(tool->property("pathDeviceIndex").toInt(), -1);
    tool->setProperty("pathName", QStringLiteral("Front"));
    QMetaObject::invokeMethod(tool, "accept");
    // Accepting without choosing a device keeps the old device id and empty name. The file is
    // rewritten with the same bytes.
    QCOMPARE(manager->GetModel()->GetOutputPath(0), CL::OutputPath("p", "Front", "sink-gone", ""));
    QCOMPARE(FileBytes(DeviceFile()),
             QByteArray(R"({"outputpaths":[{"id":"p","hwid":"sink-gone"},{"id":"q","hwid":"sink-usb"}]})"));
}

void TestOutputPaths::twoDevicesOfOneNameStayApart()
{
    // Two devices with one name, told apart only by id, so list indexes 1 and 2 show the same
    // text.
    DeviceControlWin32::SetDevicesForTesting(
        std::vector<AudioDevice>{{"Null Output", "null-a"}, {"Null Output", "null-b"}});
    auto manager = Make(TwoPaths());
    Show(*manager);
    QQuickWindow* window = Window(*manager);
    QQuickWindow* tool = Tool(*manager);
    QMetaObject::invokeMethod(window, "openNewPath");
    tool->setProperty("pathDeviceIndex", 2);
    tool->setProperty("pathName", QStringLiteral("Second"));
    QMetaObject::invokeMethod(tool, "accept");
    // Index 2 maps to the second device's id, not to the first device with that name.
    QCOMPARE(manager->GetModel()->GetOutputPath(2).GetDeviceId(), std::string("null-b"));

    // Edit finds the second again by its id, not by its name.
    window->setProperty("currentIndex", 2);
    QMetaObject::invokeMethod(window, "openEditPath");
    QCOMPARE(tool->property("pathDeviceIndex").toInt(), 2);
    QMetaObject::invokeMethod(tool, "accept");
    QCOMPARE(manager->GetModel()->GetOutputPath(2).GetDeviceId(), std::string("null-b"));
}

CORVANE_TEST_CLASS(TestOutputPaths)
#include "tst_output_paths.moc"
