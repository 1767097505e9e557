// The combo-box choice list: rows and roles as the QML side reads them, out-of-range rows,
// duplicates, and one insertion notice per append, under the model tester.
#include "StringValueListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include "TestRegistry.h"

namespace {

// Makes indexes for rows the model itself would not hand out (row == rowCount()).
class Probe : public StringValueListModel
{
public:
    // createIndex accepts any row. Tests can then ask data() about rows that index() would turn
    // into an invalid index.
    QModelIndex at(int row) const { return createIndex(row, 0); }
};

// The tester is declared after the model, so it is built after it and destroyed before it. QtTest
// mode records each broken rule as a test failure instead of aborting.
struct TestedModel
{
    TestedModel() : tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest) {}
    Probe model;
    QAbstractItemModelTester tester;
};

} // namespace

class TestStringValueListModel : public QObject
{
    Q_OBJECT

private slots:
    void roles_data();
    void roles();
    void outOfRangeRows();
    void duplicatesKeptInOrder();
    void oneInsertNoticePerAppend();
    void pointerTravelsInAVariant();
};

void TestStringValueListModel::roles_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    // Role 257 is the value and 258 the display name. DisplayRole also gives the name, while 259,
    // EditRole and ToolTipRole give nothing.
    QTest::newRow("displayname of row 1") << 1 << 258 << QVariant(QStringLiteral("B"));
    QTest::newRow("display role gives the text") << 1 << int(Qt::DisplayRole) << QVariant(QStringLiteral("B"));
    QTest::newRow("value of row 0") << 0 << 257 << QVariant(144);
    QTest::newRow("value of row 1") << 1 << 257 << QVariant(176);
    QTest::newRow("role 259 is nothing") << 0 << 259 << QVariant();
    QTest::newRow("edit role is nothing") << 0 << int(Qt::EditRole) << QVariant();
    QTest::newRow("tooltip role is nothing") << 1 << int(Qt::ToolTipRole) << QVariant();
}

void TestStringValueListModel::roles()
{
    QFETCH(int, row);
    QFETCH(int, role);
    QFETCH(QVariant, expected);

    TestedModel t;
    t.model.append({QStringLiteral("A"), 144});
    t.model.append({QStringLiteral("B"), 176});

    const QVariant got = t.model.data(t.model.index(row), role);
    // Validity is compared first, so an invalid expectation passes only for an invalid result. For
    // a valid one the meta type must also match, so 144 must come back as an int.
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(got.metaType(), expected.metaType());
        QCOMPARE(got, expected);
    }
    // The QML combo box binds textRole and valueRole by these names; the display role is not one.
    const QHash<int, QByteArray> expectedNames{{257, "value"}, {258, "displayname"}};
    QCOMPARE(t.model.roleNames(), expectedNames);
}

void TestStringValueListModel::outOfRangeRows()
{
    TestedModel t;
    // With no rows, row 0 is already out of range. Role 0 is DisplayRole.
    for (int role : {0, 257, 258})
        QVERIFY(!t.model.data(t.model.at(0), role).isValid());

    t.model.append({QStringLiteral("Note On"), 144});
    for (int role : {0, 257, 258, 259}) {
        // The role number is given in the message, so a failure names the role that answered.
        QVERIFY2(!t.model.data(t.model.at(-1), role).isValid(), qPrintable(QString::number(role)));
        QVERIFY2(!t.model.data(t.model.at(1), role).isValid(), qPrintable(QString::number(role)));
    }
    // A list has no rows below a row.
    QCOMPARE(t.model.rowCount(t.model.index(0)), 0);
}

void TestStringValueListModel::duplicatesKeptInOrder()
{
    TestedModel t;
    // Neither text nor value is made unique. The same value under two texts and the same text
    // under two values all stay, in append order.
    t.model.append({QStringLiteral("Note On"), 144});
    t.model.append({QStringLiteral("Also Note On"), 144});
    t.model.append({QStringLiteral("Note On"), 128});

    QCOMPARE(t.model.rowCount(), 3);
    QCOMPARE(t.model.data(t.model.index(0), 258).toString(), QStringLiteral("Note On"));
    QCOMPARE(t.model.data(t.model.index(1), 258).toString(), QStringLiteral("Also Note On"));
    QCOMPARE(t.model.data(t.model.index(2), 258).toString(), QStringLiteral("Note On"));
    QCOMPARE(t.model.data(t.model.index(1), 257).toInt(), 144);
    QCOMPARE(t.model.data(t.model.index(2), 257).toInt(), 128);
}

void TestStringValueListModel::oneInsertNoticePerAppend()
{
    TestedModel t;
    QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
    // The smallest and largest qint32, 0 and -1 must come back unchanged. Each append must send
    // one rowsInserted with an invalid parent and first and last both equal to the new row.
    const int extremes[] = {0, -1, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    int row = 0;
    for (int value : extremes) {
        t.model.append({QStringLiteral("row %1").arg(row), value});
        QCOMPARE(inserted.count(), row + 1);
        const QList<QVariant> notice = inserted.at(row);
        QVERIFY(!notice.at(0).value<QModelIndex>().isValid());
        QCOMPARE(notice.at(1).toInt(), row);
        QCOMPARE(notice.at(2).toInt(), row);
        QCOMPARE(t.model.data(t.model.index(row), 257).toInt(), value);
        ++row;
    }
}

void TestStringValueListModel::pointerTravelsInAVariant()
{
    // A controller hands the model to QML as a property value.
    StringValueListModel model;
    QVERIFY(model.parent() == nullptr);
    const QVariant v = QVariant::fromValue(&model);
    // The exact pointer type and a QObject* read from the same variant both reach this object.
    QCOMPARE(v.value<StringValueListModel*>(), &model);
    QCOMPARE(qobject_cast<QAbstractItemModel*>(v.value<QObject*>()), &model);
}

CORVANE_GUILESS_TEST_CLASS(TestStringValueListModel)
#include "tst_string_value_list_model.moc"
