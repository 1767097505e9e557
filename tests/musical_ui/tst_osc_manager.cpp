// The OSC settings window's controller on its real window, hung off a plain window as the main
// window would hold it, over a fake engine: what the window shows on opening, the listening
// port OK accepts, the destinations it hands back, what Cancel and closing drop, the export's
// failures, and a window that cannot be loaded.
#include "OscFakeEngine.h"
#include "CapturedStream.h"
#include "OscManagerController.h"
#include "QmlModuleLoader.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include "TestRegistry.h"

#include <iostream>
#include <memory>
#include <sstream>

using zarn::NetworkListModel;
using zarn::osc::OscSettings;
using zarn::qt::OscManagerController;

namespace {

// The fake engine with a destination list; UpdateNetworks is counted, so a test sees that the
// window never changes the engine's list itself.
class NetworksEngine : public OscFakeEngine
{
public:
    // The list returned here is what a new controller fills its model from, as the two rows seen
    // on opening show.
    const std::vector<CL::NetworkPath>& GetNetworks() override { return networkList; }
    // Only counts calls and stores nothing, so a test can check that updates stayed 0 and the
    // window never wrote to the engine.
    void UpdateNetworks(const std::vector<CL::NetworkPath>&) override { ++updates; }

    CL::NetworkPathVectorT networkList;
    int updates = 0;
};

// Row 1 is TCP (tcp 1), so tests can see the mode survive an edit and the trip back through OK.
CL::NetworkPathVectorT TwoOscNetworks()
{
    return {CL::NetworkPath("NETWORK0", "Lighting desk", "10.0.0.5", 53000, 0),
            CL::NetworkPath("NETWORK1", "Sound desk", "192.168.1.20", 9000, 1)};
}

// What one oscSettingsUpdated carried.
struct Update
{
    OscSettings settings;
    CL::NetworkPathVectorT networks;
};

} // namespace

// init builds a fresh QML engine, shown main window and fake engine before every test and every
// data row, so no state carries over between them.
class TestOscManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensWithTheSettingsAndTheEnginesList_data();
    void opensWithTheSettingsAndTheEnginesList();
    void okTakesOnlyAPortTheServerCanBind_data();
    void okTakesOnlyAPortTheServerCanBind();
    void aRefusedPortCanBeMended();
    void okHandsBackTheRowsUnchanged();
    void deletingEveryRowSendsAnEmptyList();
    void aNewRowTakesTheNextFreeIdAndGoesLast();
    void editChangesTheSelectedRowAndKeepsItsMode();
    void closingDropsTheEdits_data();
    void closingDropsTheEdits();
    void editAndDeleteNeedASelection();
    void anEditIndexThatNamesNoRowChangesNothing_data();
    void anEditIndexThatNamesNoRowChangesNothing();
    void exportHandsOnTheFolderAndReportsFailures();
    void aWindowThatCannotLoadThrows();

private:
    // Opens with OSC enabled on port 55037 unless a test passes other settings.
    std::unique_ptr<OscManagerController> Open(OscSettings settings = OscSettings(true, 55037));
    QQuickWindow* Window(const OscManagerController& manager) const;
    QQuickWindow* EditWindow(const OscManagerController& manager) const;
    QQuickItem* Part(const OscManagerController& manager, const char* name) const;
    void Click(QQuickItem* item) const;
    void Select(const OscManagerController& manager, int row) const;
    void Record(OscManagerController& manager);

    std::unique_ptr<QQmlEngine> qml_;
    std::unique_ptr<QQuickWindow> mainWindow_;
    std::shared_ptr<NetworksEngine> engine_;
    // Filled by Record's direct connection, so each oscSettingsUpdated is visible as soon as the
    // click or key call that caused it returns.
    std::vector<Update> updates_;
};

void TestOscManager::init()
{
    // A wrong signature string must fail, not only warn.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect")));
    qml_ = std::make_unique<QQmlEngine>();
    // Without PrepareEngine the window's imports do not resolve, as the bare engine in
    // aWindowThatCannotLoadThrows shows.
    zarn::qt::QmlModuleLoader::PrepareEngine(*qml_);
    // Shown: a window shows only while the window it is transient for does.
    mainWindow_ = std::make_unique<QQuickWindow>();
    mainWindow_->resize(600, 400);
    mainWindow_->show();
    engine_ = std::make_shared<NetworksEngine>();
    engine_->networkList = TwoOscNetworks();
    // Cleared here as well as in cleanup paths, because this member lives across the runs of every
    // test and data row.
    updates_.clear();
}

// The main window goes before the QML engine. Deferred deletes are then flushed so objects queued
// with deleteLater in this test are gone before the next init.
void TestOscManager::cleanup()
{
    mainWindow_.reset();
    qml_.reset();
    engine_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<OscManagerController> TestOscManager::Open(OscSettings settings)
{
    // The recorder is connected before the window shows, so no update can be missed. A window that
    // is never exposed only warns, and the later checks fail on their own.
    auto manager = std::make_unique<OscManagerController>(qml_.get(), settings, engine_, mainWindow_.get());
    Record(*manager);
    manager->SetVisible(true);
    QQuickWindow* window = Window(*manager);
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("The OSC Manager window was not shown");
    return manager;
}

void TestOscManager::Record(OscManagerController& manager)
{
    // DirectConnection runs the lambda inside the emit, so no test has to wait for updates_ to
    // fill.
    connect(&manager, &OscManagerController::oscSettingsUpdated, this,
            [this](OscSettings settings, CL::NetworkPathVectorT& networks) {
                updates_.push_back({settings, networks});
            },
            Qt::DirectConnection);
}

QQuickWindow* TestOscManager::Window(const OscManagerController& manager) const
{
    // The controller's QML root object is the window. qobject_cast returns null if it is not a
    // QQuickWindow, which the opening test checks.
    return qobject_cast<QQuickWindow*>(manager.GetQmlObject());
}

QQuickWindow* TestOscManager::EditWindow(const OscManagerController& manager) const
{
    // The edit dialog is reached through the manager window's networkEditWindow property rather
    // than by its object name.
    return Window(manager)->property("networkEditWindow").value<QQuickWindow*>();
}

QQuickItem* TestOscManager::Part(const OscManagerController& manager, const char* name) const
{
    // Finds a part by objectName anywhere under the window and returns null when none matches,
    // which Click then catches.
    return Window(manager)->findChild<QQuickItem*>(QLatin1String(name));
}

void TestOscManager::Click(QQuickItem* item) const
{
    // QVERIFY here returns from Click alone: the failure is recorded, but the calling test carries
    // on.
    QVERIFY(item);
    QVERIFY(item->isEnabled());
    // Clicks the item's centre, mapped into scene coordinates on the window that holds it. A
    // disabled item has already failed the check above instead of quietly ignoring the click.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

void TestOscManager::Select(const OscManagerController& manager, int row) const
{
    // Sets the list's currentIndex directly without the mouse; -1 clears the selection.
    Part(manager, "networkList")->setProperty("currentIndex", row);
}

void TestOscManager::opensWithTheSettingsAndTheEnginesList_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("port");
    QTest::newRow("enabled, default port") << true << 55037;
    QTest::newRow("disabled") << false << 9000;
}

void TestOscManager::opensWithTheSettingsAndTheEnginesList()
{
    QFETCH(bool, enabled);
    QFETCH(int, port);
    // Built without Open, so the window can be checked before anything has shown it.
    auto manager = std::make_unique<OscManagerController>(qml_.get(), OscSettings(enabled, port), engine_,
                                                          mainWindow_.get());
    QQuickWindow* window = Window(*manager);
    QVERIFY(window);
    QVERIFY2(!window->isVisible(), "the opener shows it");
    QCOMPARE(window->transientParent(), static_cast<QWindow*>(mainWindow_.get()));
    QCOMPARE(window->title(), QStringLiteral("OSC Manager"));
    QCOMPARE(window->property("oscEnabled").toBool(), enabled);
    QCOMPARE(Part(*manager, "enabledBox")->property("checked").toBool(), enabled);
    // The port reaches the window as text, so a refused entry can be shown back and corrected.
    QCOMPARE(window->property("oscListenPortString").toString(), QString::number(port));
    QCOMPARE(window->property("portErrorText").toString(), QString());

    NetworkListModel* model = manager->GetNetworkModel();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->data(model->index(1), DualRoledListModel::SecondRole).toString(),
             QStringLiteral("192.168.1.20:9000, TCP"));
    QCOMPARE(Part(*manager, "networkList")->property("count").toInt(), 2);
    // Nothing is selected at first, which is what keeps Edit and Delete disabled.
    QCOMPARE(Part(*manager, "networkList")->property("currentIndex").toInt(), -1);
}

void TestOscManager::okTakesOnlyAPortTheServerCanBind_data()
{
    QTest::addColumn<QString>("text");
    // Blanks around the number are accepted. A fraction, a sign, trailing letters, empty text, 0
    // or anything above 65535 are refused.
    QTest::addColumn<int>("port"); // 0: refused
    QTest::newRow("letters") << QStringLiteral("abc") << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("zero") << QStringLiteral("0") << 0;
    QTest::newRow("above 65535") << QStringLiteral("70000") << 0;
    QTest::newRow("65536") << QStringLiteral("65536") << 0;
    QTest::newRow("negative") << QStringLiteral("-1") << 0;
    QTest::newRow("a fraction") << QStringLiteral("56000.5") << 0;
    QTest::newRow("digits then letters") << QStringLiteral("56000x") << 0;
    QTest::newRow("blanks around") << QStringLiteral(" 56000 ") << 56000;
    QTest::newRow("lowest") << QStringLiteral("1") << 1;
    QTest::newRow("highest") << QStringLiteral("65535") << 65535;
}

void TestOscManager::okTakesOnlyAPortTheServerCanBind()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    auto manager = Open();
    QQuickWindow* window = Window(*manager);
    window->setProperty("oscListenPortString", text);
    Click(Part(*manager, "managerOkButton"));

    // A refusal sends no update, keeps the window open, shows the fixed message and its note, and
    // moves focus into the field.
    if (port == 0) {
        QVERIFY(updates_.empty());
        QVERIFY2(window->isVisible(), "the window stays open");
        QCOMPARE(window->property("portErrorText").toString(),
                 QStringLiteral("Port must be a whole number from 1 to 65535."));
        QVERIFY(Part(*manager, "listenPortNote")->isVisible());
        // Focus is checked on the field's inner item, exposed through its field property. QTRY
        // waits because focus may arrive after the click returns.
        QTRY_VERIFY(Part(*manager, "listenPortField")->property("field").value<QQuickItem*>()->hasActiveFocus());
        QCOMPARE(engine_->updates, 0);
        return;
    }
    QCOMPARE(updates_.size(), std::size_t(1));
    // The enabled flag stays true from Open's default; only the port is taken from the text.
    QCOMPARE(updates_[0].settings, OscSettings(true, port));
    QVERIFY(!window->isVisible());
}

void TestOscManager::aRefusedPortCanBeMended()
{
    auto manager = Open();
    QQuickWindow* window = Window(*manager);
    window->setProperty("oscListenPortString", QStringLiteral("70000"));
    // Calls the window's okay function directly instead of clicking, to refuse 70000 first.
    QMetaObject::invokeMethod(window, "okay");
    QVERIFY(updates_.empty());
    window->setProperty("oscListenPortString", QStringLiteral("56000"));
    // Return in the window's column is OK, as the button is.
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(updates_.size(), std::size_t(1));
    QCOMPARE(updates_[0].settings.oscListenPort, 56000);
    // Accepting a good port also clears the error text left by the refusal.
    QCOMPARE(window->property("portErrorText").toString(), QString());
}

void TestOscManager::okHandsBackTheRowsUnchanged()
{
    // Rows from the change log are kept as they are, however odd.
    engine_->networkList.push_back(CL::NetworkPath("NETWORK0", "", "host.example", 70000, 0));
    // The added row repeats NETWORK0, has no name and has port 70000, yet it must come back
    // unchanged.
    auto manager = Open(OscSettings(true, 55037));
    // Clicking the box turns OSC off, so the update carries false with the port untouched.
    Click(Part(*manager, "enabledBox"));
    Click(Part(*manager, "managerOkButton"));
    QCOMPARE(updates_.size(), std::size_t(1));
    QCOMPARE(updates_[0].settings, OscSettings(false, 55037));
    // The whole list, odd row included, must equal the engine's, while the engine itself received
    // no update.
    QVERIFY(updates_[0].networks == engine_->networkList);
    QCOMPARE(engine_->updates, 0);
}

void TestOscManager::deletingEveryRowSendsAnEmptyList()
{
    auto manager = Open();
    QQuickItem* list = Part(*manager, "networkList");
    // Deletes from the last row down, selecting each row first because Delete acts on the
    // selection. The row count goes 2, then 1, then 0.
    for (int left = 2; left > 0; --left) {
        Select(*manager, left - 1);
        Click(Part(*manager, "deleteButton"));
        QCOMPARE(manager->GetNetworkModel()->rowCount(), left - 1);
    }
    QCOMPARE(list->property("count").toInt(), 0);
    QVERIFY(!Part(*manager, "deleteButton")->isEnabled());
    // Delete with nothing selected is refused by the window, not handed to the model.
    QMetaObject::invokeMethod(Window(*manager), "deleteButton");
    // OK with every row gone hands back an empty vector, not the engine's old list.
    Click(Part(*manager, "managerOkButton"));
    QCOMPARE(updates_.size(), std::size_t(1));
    QVERIFY(updates_[0].networks.empty());
}

void TestOscManager::aNewRowTakesTheNextFreeIdAndGoesLast()
{
    auto manager = Open();
    Click(Part(*manager, "newNetworkButton"));
    QQuickWindow* edit = EditWindow(*manager);
    QTRY_VERIFY(edit->isVisible());
    QVERIFY(!edit->property("isEdit").toBool());
    // The dialog's defaults, "New Network Destination" on port 8000, differ from a default
    // NetworkItem's "Network Destination" on port 8001.
    QCOMPARE(edit->property("networkName").toString(), QStringLiteral("New Network Destination"));
    QCOMPARE(edit->property("ipAddress").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(edit->property("port").toInt(), 8000);
    QCOMPARE(edit->property("mode").toString(), QStringLiteral("udp"));
    // Return accepts the dialog with its defaults unchanged.
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(!edit->isVisible());

    NetworkListModel* model = manager->GetNetworkModel();
    QCOMPARE(model->rowCount(), 3);
    const QModelIndex last = model->index(2);
    // With NETWORK0 and NETWORK1 in two rows, the new row gets NETWORK2 and is appended at index
    // 2.
    QCOMPARE(model->data(last, NetworkListModel::NetworkIdRole).toString(), QStringLiteral("NETWORK2"));
    QCOMPARE(model->data(last, DualRoledListModel::FirstRole).toString(), QStringLiteral("New Network Destination"));
    QCOMPARE(model->data(last, DualRoledListModel::SecondRole).toString(), QStringLiteral("127.0.0.1:8000, UDP"));

    Click(Part(*manager, "managerOkButton"));
    QCOMPARE(updates_.size(), std::size_t(1));
    QCOMPARE(updates_[0].networks.size(), std::size_t(3));
    // The dialog's mode "udp" goes back as tcp 0.
    QVERIFY(updates_[0].networks.back()
            == CL::NetworkPath("NETWORK2", "New Network Destination", "127.0.0.1", 8000, 0));
}

void TestOscManager::editChangesTheSelectedRowAndKeepsItsMode()
{
    auto manager = Open();
    // Row 1 is the TCP row, chosen so the test can show the mode is kept.
    Select(*manager, 1);
    Click(Part(*manager, "editButton"));
    QQuickWindow* edit = EditWindow(*manager);
    QTRY_VERIFY(edit->isVisible());
    QVERIFY(edit->property("isEdit").toBool());
    QCOMPARE(edit->property("networkName").toString(), QStringLiteral("Sound desk"));
    QCOMPARE(edit->property("ipAddress").toString(), QStringLiteral("192.168.1.20"));
    QCOMPARE(edit->property("port").toInt(), 9000);
    // The dialog is filled from the selected row, including its mode and id. Only the name and
    // address change below, so port 9000 and tcp 1 must survive.
    QCOMPARE(edit->property("mode").toString(), QStringLiteral("tcp"));
    QCOMPARE(edit->property("networkId").toString(), QStringLiteral("NETWORK1"));

    edit->setProperty("networkName", QStringLiteral("Monitor desk"));
    edit->setProperty("ipAddress", QStringLiteral("::1"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_VERIFY(!edit->isVisible());

    Click(Part(*manager, "managerOkButton"));
    QCOMPARE(updates_.size(), std::size_t(1));
    CL::NetworkPathVectorT expected = TwoOscNetworks();
    // Only row 1 differs, with its id, port and TCP mode unchanged.
    expected[1] = CL::NetworkPath("NETWORK1", "Monitor desk", "::1", 9000, 1);
    QVERIFY(updates_[0].networks == expected);
}

void TestOscManager::closingDropsTheEdits_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << QStringLiteral("cancel");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("title-bar close") << QStringLiteral("close");
}

void TestOscManager::closingDropsTheEdits()
{
    QFETCH(QString, how);
    auto manager = Open();
    QQuickWindow* window = Window(*manager);
    // createNetwork adds a row to the model without the dialog, and a new port is typed, so there
    // are edits for closing to drop.
    QMetaObject::invokeMethod(window, "createNetwork", Q_ARG(QString, QStringLiteral("10.0.0.9")), Q_ARG(int, 7000),
                              Q_ARG(QString, QStringLiteral("udp")), Q_ARG(QString, QStringLiteral("Extra")));
    window->setProperty("oscListenPortString", QStringLiteral("56000"));
    QCOMPARE(manager->GetNetworkModel()->rowCount(), 3);

    if (how == QLatin1String("cancel"))
        Click(Part(*manager, "managerCancelButton"));
    else if (how == QLatin1String("escape"))
        QTest::keyClick(window, Qt::Key_Escape);
    else
        window->close();
    QTRY_VERIFY(!window->isVisible());
    // No signal is sent and the engine is not touched: the edits lived only in this controller's
    // model.
    QVERIFY(updates_.empty());
    QCOMPARE(engine_->updates, 0);

    // The next opening shows the engine's list and the settings it is given.
    manager.reset();
    auto next = Open(OscSettings(true, 55037));
    QCOMPARE(next->GetNetworkModel()->rowCount(), 2);
    QCOMPARE(Window(*next)->property("oscListenPortString").toString(), QStringLiteral("55037"));
    Click(Part(*next, "managerOkButton"));
    QCOMPARE(updates_.size(), std::size_t(1));
    // The list handed back is the engine's two rows, without the Extra row.
    QVERIFY(updates_[0].networks == TwoOscNetworks());
}

void TestOscManager::editAndDeleteNeedASelection()
{
    auto manager = Open();
    QQuickItem* editButton = Part(*manager, "editButton");
    QQuickItem* deleteButton = Part(*manager, "deleteButton");
    // At opening New is enabled, while Edit and Delete are not, since currentIndex is -1.
    QVERIFY(Part(*manager, "newNetworkButton")->isEnabled());
    QVERIFY(!editButton->isEnabled());
    QVERIFY(!deleteButton->isEnabled());

    // A click on a row selects it.
    QQuickItem* list = Part(*manager, "networkList");
    // A point 15 pixels below the list's top, across its middle, is meant to fall in the first
    // row; the currentIndex check confirms it.
    const QPointF firstRow = list->mapToScene(QPointF(list->width() / 2, 15));
    QTest::mouseClick(Window(*manager), Qt::LeftButton, {}, firstRow.toPoint());
    QTRY_COMPARE(list->property("currentIndex").toInt(), 0);
    QVERIFY(editButton->isEnabled());
    QVERIFY(deleteButton->isEnabled());

    Select(*manager, -1);
    QVERIFY(!editButton->isEnabled());
    QVERIFY(!deleteButton->isEnabled());
    // Without a selection Edit opens nothing even when asked directly.
    QMetaObject::invokeMethod(Window(*manager), "openEditNetwork");
    QVERIFY(!EditWindow(*manager)->isVisible());
}

void TestOscManager::anEditIndexThatNamesNoRowChangesNothing_data()
{
    QTest::addColumn<int>("index");
    // -1, the row count 2 and 1000 each name no row.
    QTest::newRow("-1") << -1;
    QTest::newRow("the row count") << 2;
    QTest::newRow("far beyond") << 1000;
}

void TestOscManager::anEditIndexThatNamesNoRowChangesNothing()
{
    QFETCH(int, index);
    auto manager = Open();
    QSignalSpy changed(manager->GetNetworkModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy errors(manager.get(), &zarn::qt::QmlController::error);
    // editNetwork receives an index and the edited fields. For these indexes it must change no row
    // and emit no error.
    QMetaObject::invokeMethod(Window(*manager), "editNetwork", Q_ARG(int, index), Q_ARG(QString, "1.2.3.4"),
                              Q_ARG(int, 1), Q_ARG(QString, "udp"), Q_ARG(QString, "x"), Q_ARG(QString, "X"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(errors.count(), 0);
    QVERIFY(manager->GetNetworkModel()->ToNetworkPaths() == TwoOscNetworks());
}

void TestOscManager::exportHandsOnTheFolderAndReportsFailures()
{
    auto manager = Open();
    QQuickWindow* window = Window(*manager);
    QSignalSpy errors(manager.get(), &zarn::qt::QmlController::error);

    std::vector<QString> folders;
    std::vector<Interface*> engines;
    // Replaces the export with a recorder, so the engine and folder passed on can be checked
    // without writing files.
    manager->SetQLabExport([&](const std::shared_ptr<Interface>& engine, const QString& folder) {
        engines.push_back(engine.get());
        folders.push_back(folder);
    });
    // A file URL with percent escapes. It must be passed on exactly as given, not turned into a
    // local path.
    const QString chosen = QStringLiteral("file:///tmp/Show%20Files/Q%23");
    QMetaObject::invokeMethod(window, "exportQLab", Q_ARG(QString, chosen));
    QCOMPARE(folders, std::vector<QString>{chosen});
    // The engine handed on is the one the controller was built with.
    QCOMPARE(engines, std::vector<Interface*>{engine_.get()});
    QCOMPARE(errors.count(), 0);

    // An export that throws, to see how the controller reports the failure.
    manager->SetQLabExport([](const std::shared_ptr<Interface>&, const QString&) {
        throw std::runtime_error("the folder does not exist");
    });
    // Captures stderr for this scope, because the failure is also printed there.
    CapturedStderr stderrText;
    QMetaObject::invokeMethod(window, "exportQLab", Q_ARG(QString, QStringLiteral("/no/such/folder")));
    // The error signal carries the exception's text first and the title second, both as
    // std::string.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<std::string>(), std::string("the folder does not exist"));
    QCOMPARE(errors.at(0).at(1).value<std::string>(), std::string("QLab Export Failed"));
    QVERIFY(stderrText.Text().find("Error exporting qlab: the folder does not exist\n") != std::string::npos);
    QVERIFY2(window->isVisible(), "the window stays open for another try");
    QVERIFY(updates_.empty());
}

void TestOscManager::aWindowThatCannotLoadThrows()
{
    // Without the module paths the window's imports do not resolve.
    QQmlEngine bare;
    // Construction throws when the window cannot load. Reaching QFAIL means it did not throw.
    try {
        OscManagerController manager(&bare, OscSettings(), engine_, mainWindow_.get());
        QFAIL("a controller without a window was made");
    } catch (const std::runtime_error& e) {
        // The message names the window's resource URL, so a failure shows which file did not load.
        QVERIFY(std::string(e.what()).find("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/OscManager.qml")
                != std::string::npos);
    }
    // An engine-less controller (no show) opens on an empty list.
    OscManagerController manager(qml_.get(), OscSettings(), nullptr, nullptr);
    // A null engine and a null parent window give an empty model rather than an error.
    QCOMPARE(manager.GetNetworkModel()->rowCount(), 0);
}

CORVANE_TEST_CLASS(TestOscManager)
#include "tst_osc_manager.moc"
