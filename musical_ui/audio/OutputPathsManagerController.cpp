/*
 * Backs the output paths window. The constructor loads the QML window, fills the model from the
 * engine's paths, gives the window this machine's devices and then applies the device file's
 * bindings to the rows. The window's create, change and delete requests arrive as slots, and each
 * one runs inside Reporting. Create and change also rewrite the device file from all rows. The
 * model's add and remove signals go out unchanged as the controller's own. devices_ and choices_
 * follow the picker's order, so picker position p is device p - 1.
 */
#include "OutputPathsManagerController.h"

#include "OutputDeviceList.h"
#include "OutputPathDevices.h"
#include "zarn_core/Directories.h"

#include <QQmlEngine>
#include <QUuid>
#include <QWindow>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <iostream>
#include <stdexcept>

namespace zarn::qt {

namespace {

const QUrl kWindowUrl(QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/OutputPathsWindow.qml"));

// These are the six characters the C locale treats as white space.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number of a row named `name`, a blank and digits; 0 when the row is not such a name or
// its number does not fit in 32 bits.
std::int64_t NumberAfter(const std::string& row, const std::string& name)
{
    // At least one character must follow the blank. With name "Main", both "Main " and "Mainx 2"
    // give 0.
    if (row.size() < name.size() + 2 || row.compare(0, name.size(), name) != 0 || !IsBlank(row[name.size()]))
        return 0;
    std::int64_t number = 0;
    // Leading zeros count, so "Main 007" gives 7.
    for (std::size_t i = name.size() + 1; i < row.size(); ++i) {
        const char c = row[i];
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + (c - '0');
        // The check runs after each digit, so the value never passes INT32_MAX before the next
        // multiply by ten and the 64-bit value cannot overflow. "Main 2147483648" gives 0.
        if (number > INT32_MAX)
            return 0;
    }
    return number;
}

} // namespace

OutputPathsManagerController::OutputPathsManagerController(const std::map<std::string, CL::OutputPath>& paths,
                                                           QQmlEngine* qmlEngine, QObject* parent)
    : QmlController(qmlEngine, kWindowUrl, parent, true, {})
    , model_(std::make_shared<OutputPathsModel>())
{
    // Without the loaded root object nothing can be wired, so construction fails instead of
    // leaving a controller with no window.
    QObject* window = GetQmlObject();
    if (!window)
        throw std::runtime_error("The output paths window could not be loaded from " + kWindowUrl.toString().toStdString() + ".");
    window->setProperty("model", QVariant::fromValue(model_.get()));
    // These signals exist only in the QML, so they are matched by signature text at run time. A
    // mismatched signature fails with a run-time warning, not a compile error.
    connect(window, SIGNAL(createPathRequest(QString,QString)), this, SLOT(onPathCreationRequest(QString,QString)));
    connect(window, SIGNAL(changePathRequest(QString,QString)), this, SLOT(onPathChangeRequest(QString,QString)));
    connect(window, SIGNAL(deleteOutputPath()), this, SLOT(onDeleteOutputPath()));
    connect(window, SIGNAL(closeWindow()), this, SLOT(onCloseWindow()));
    // The model's signals pass straight through as this controller's. setData also emits
    // AddOutputPathSignal, so changes reach receivers as additions.
    connect(model_.get(), SIGNAL(AddOutputPathSignal(const CL::OutputPath&)), this,
            SIGNAL(AddOutputPathSignal(const CL::OutputPath&)));
    connect(model_.get(), SIGNAL(RemoveOutputPathSignal(const CL::OutputPath&)), this,
            SIGNAL(RemoveOutputPathSignal(const CL::OutputPath&)));

    // Paths are added in the map's id order, and ApplySavedDevices walks the rows in that same
    // order.
    for (const auto& [id, path] : paths)
        model_->AddOutputPath(path);

    OutputDeviceList list = FetchOutputDeviceList();
    devices_ = std::move(list.devices);
    choices_ = std::move(list.displayNames);
    // This list runs parallel to choices_. Entry 0 is the empty id of the default entry and entry
    // p is the id of device p - 1, so the window can map a picker position to an id.
    QStringList ids{QString()};
    for (const auto& device : devices_)
        ids.append(QString::fromStdString(device.uid));
    window->setProperty("deviceList", choices_);
    window->setProperty("deviceIds", ids);

    // This must come after the listing, because device names are looked up in devices_.
    ApplySavedDevices(paths);

    // The first path starts selected. An empty model leaves currentIndex as the QML set it.
    if (model_->rowCount() > 0)
        window->setProperty("currentIndex", 0);
}

OutputPathsManagerController::~OutputPathsManagerController()
{
    // The window closes as the controller goes. A root object that is not a QWindow is left alone.
    if (auto* window = qobject_cast<QWindow*>(GetQmlObject()))
        window->close();
}

void OutputPathsManagerController::ApplySavedDevices(const std::map<std::string, CL::OutputPath>& paths)
{
    std::map<std::string, CL::OutputPath> saved;
    bool fromFile = true;
    try {
        saved = ReadDeviceFile(DeviceFilePath());
    } catch (const std::exception&) {
        // No file yet, or one this window cannot read: the paths keep the engine's devices,
        // which may still bind some of them (the engine's reader takes a file's good entries),
        // so they are named like the file's; an unnamed device would read as the default one.
        fromFile = false;
    }
    int row = 0;
    for (const auto& [id, path] : paths) {
        std::string deviceId = path.GetDeviceId();
        // With a readable file, the file alone decides. A path missing from it gets the empty id,
        // the default device, even if the engine had bound one.
        if (fromFile) {
            const auto entry = saved.find(id);
            deviceId = entry == saved.end() ? std::string() : entry->second.GetDeviceId();
        }
        // An id that devices_ does not list gives an empty name.
        std::string deviceName = DeviceNameFromId(deviceId);
        if (deviceName.empty() && !fromFile)
            deviceName = path.GetDeviceName(); // a device this machine no longer lists
        // A new path is built from the engine's id and name, so the engine's map is only read.
        const CL::OutputPath bound(path.GetId(), path.GetName(), deviceId, deviceName);
        const QModelIndex index = model_->index(row);
        model_->setData(index, QVariant::fromValue(bound), Qt::EditRole);
        // setData announces nothing to views: without this the list shows the engine's names.
        emit model_->dataChanged(index, index, {});
        ++row;
    }
}

std::string OutputPathsManagerController::DeviceFilePath()
{
    // The device file sits directly in the show directory held by the shared directories object.
    return directories.GetShowDirectory() + "/" + kDeviceFileName;
}

std::map<std::string, CL::OutputPath> OutputPathsManagerController::ReadDeviceFile(const std::string& path)
{
    std::map<std::string, CL::OutputPath> result;
    // Only the path id and device id are kept, and names stay empty. ApplySavedDevices reads the
    // device id alone.
    for (const auto& [id, device] : zarn::player::OutputPathDevices::ReadWhole(path))
        result[id] = CL::OutputPath(id, std::string(), device);
    return result;
}

std::string OutputPathsManagerController::DeviceFileText(const std::map<std::string, CL::OutputPath>& paths)
{
    // The compact writer adds no spaces, and entries follow std::map order, so ids come out sorted
    // byte-wise. One path on the default device with id a writes
    // {"outputpaths":[{"id":"a","hwid":""}]}.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("outputpaths");
    writer.StartArray();
    for (const auto& [id, path] : paths) {
        writer.StartObject();
        writer.Key("id");
        // Explicit lengths write the whole std::string, embedded zero bytes included.
        writer.String(id.data(), static_cast<rapidjson::SizeType>(id.size()));
        writer.Key("hwid");
        const std::string& device = path.GetDeviceId();
        writer.String(device.data(), static_cast<rapidjson::SizeType>(device.size()));
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool OutputPathsManagerController::WriteDeviceFile(const std::string& path, std::map<std::string, CL::OutputPath> paths)
{
    // Write reports failure by throwing, so the result is true whenever the call returns.
    zarn::player::OutputPathDevices::Write(path, DeviceFileText(paths));
    return true;
}

void OutputPathsManagerController::SaveDeviceFile()
{
    std::map<std::string, CL::OutputPath> paths;
    // Every row is collected, so the file mirrors the model's current state and not just the
    // edited row. A later row with the same id replaces an earlier one.
    for (int row = 0; row < model_->rowCount(); ++row) {
        CL::OutputPath path = model_->GetOutputPath(row);
        paths[path.GetId()] = std::move(path);
    }
    WriteDeviceFile(DeviceFilePath(), paths);
}

// Examples with name "Main": rows "Main" and "Main 4" give highest 4 and "Main 5". A row "Main 2"
// alone gives "Main 3". No matching row keeps "Main".
std::string OutputPathsManagerController::MakeUniqueName(std::string name) const
{
    std::int64_t highest = 0;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const std::string& rowName = model_->GetOutputPath(row).GetName();
        if (rowName == name)
            highest = std::max<std::int64_t>(highest, 1);
        else
            highest = std::max(highest, NumberAfter(rowName, name));
    }
    if (highest == 0)
        return name;
    return name + " " + std::to_string(highest + 1);
}

std::string OutputPathsManagerController::DeviceNameFromId(const std::string& id) const
{
    // The scan runs in listing order. The empty id of the default entry gives an empty name unless
    // a listed device has an empty uid.
    for (const auto& device : devices_) {
        if (device.uid == id)
            return device.name;
    }
    return {};
}

std::string OutputPathsManagerController::DeviceIdFromName(const std::string& name) const
{
    // Names may repeat, and the first in listing order wins, which is why ChosenDevice prefers the
    // picker position.
    for (const auto& device : devices_) {
        if (device.name == name)
            return device.uid;
    }
    return {};
}

OutputPathsManagerController::Choice OutputPathsManagerController::ChosenDevice(const QString& deviceText) const
{
    bool ok = false;
    // Without a window, or with a property that is not a number, ok stays false and the lookup
    // falls back to the name.
    const int chosen = GetQmlObject() ? GetQmlObject()->property("chosenDeviceIndex").toInt(&ok) : 0;
    // A negative position means the picker has no entry selected, so callers keep or leave out the
    // device.
    if (ok && chosen < 0)
        return {false, {}};
    // By position: two devices may share a name, and only the position tells them apart.
    if (ok && chosen < choices_.size() && choices_[chosen] == deviceText)
        return {true, chosen == 0 ? std::string() : devices_[static_cast<std::size_t>(chosen - 1)].uid};
    // This path covers a position out of range or one whose text differs from deviceText. A name
    // that no device has gives the empty id, the default device.
    return {true, DeviceIdFromName(deviceText.toStdString())};
}

template <class Work>
void OutputPathsManagerController::Reporting(Work&& work)
{
    // Any exception from the work becomes the error signal instead of escaping into Qt's event
    // loop. A standard exception's what() becomes the message.
    try {
        work();
    } catch (const std::exception& e) {
        emit error(e.what(), kErrorTitle);
    } catch (...) {
        emit error("The output paths could not be changed.", kErrorTitle);
    }
}

void OutputPathsManagerController::onPathCreationRequest(QString pathName, QString pathDevice)
{
    Reporting([&] {
        const Choice device = ChosenDevice(pathDevice);
        // A fresh random id, lower-case and without braces, makes AddOutputPath append a row
        // instead of replacing one that has the same id.
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
        const std::string name = MakeUniqueName(pathName.toStdString());
        // When nothing is chosen, both the device id and the device name are empty, so the path
        // uses the default device.
        model_->AddOutputPath(CL::OutputPath(id, name, device.deviceId, device.chosen ? pathDevice.toStdString() : std::string()));
        // This runs after the model changes. If it throws, the new row stays and the error is
        // reported.
        SaveDeviceFile();
    });
}

void OutputPathsManagerController::onPathChangeRequest(QString pathName, QString pathDeviceName)
{
    Reporting([&] {
        // A row outside the model is ignored without an error.
        const int row = ReadCurrentIndex();
        if (row < 0 || row >= model_->rowCount())
            return;
        const CL::OutputPath current = model_->GetOutputPath(row);
        const Choice device = ChosenDevice(pathDeviceName);
        // A device this machine does not list selects no entry: the path keeps it.
        const CL::OutputPath changed = device.chosen
                                           ? CL::OutputPath(current.GetId(), pathName.toStdString(), device.deviceId,
                                                            pathDeviceName.toStdString())
                                           : CL::OutputPath(current.GetId(), pathName.toStdString(),
                                                            current.GetDeviceId(), current.GetDeviceName());
        const QModelIndex index = model_->index(row);
        // setData replaces the whole row and emits AddOutputPathSignal, so the engine's owner
        // receives the change as an addition with the same id.
        model_->setData(index, QVariant::fromValue(changed), Qt::EditRole);
        emit model_->dataChanged(index, index, {});
        SaveDeviceFile();
    });
}

void OutputPathsManagerController::onDeleteOutputPath()
{
    Reporting([&] {
        const int row = ReadCurrentIndex();
        if (row < 0 || row >= model_->rowCount())
            return;
        // The device file is not rewritten, so the removed path keeps its entry there.
        model_->RemoveOutputPath(row);
    });
}

void OutputPathsManagerController::onCloseWindow()
{
    std::cout << "CloseWindow_" << std::endl;
    if (auto* window = qobject_cast<QWindow*>(GetQmlObject()))
        window->close();
}

} // namespace zarn::qt
