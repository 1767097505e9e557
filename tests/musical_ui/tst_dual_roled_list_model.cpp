/*
 * Tests DualRoledListModel through a QAbstractItemModelTester that is attached to a fresh model
 * before every test, so each append, removal and data change is also checked for model
 * consistency, with any fault reported as a QtTest failure. The roles used are 257 for the value,
 * 258 for the first text and 259 for the second text. Qt::DisplayRole returns the first text, and
 * an out-of-range row or an unknown role returns an invalid QVariant. Items are held by shared
 * pointer, so the model shows the caller's own objects. A derived model adds role 260 and hands
 * every other role back to the base.
 */
#include "DualRoledListModel.h"

#include <QAbstractItemModelTester>
#include <QtTest>
#include "TestRegistry.h"

namespace {

// Returns a shared item so a test can keep its own pointer and change the object after append.
std::shared_ptr<DualRoleItem> Item(const QString& first, const QString& second, int value)
{
    auto item = std::make_shared<DualRoleItem>();
    item->firstText = first;
    item->secondText = second;
    item->value = value;
    return item;
}

// An item that computes what it shows, as derived rows do.
class ComputedItem : public DualRoleItem
{
public:
    // Only first() is overridden. A setData to role 258 on this item still reports success while
    // data keeps returning "computed", which shows that reads go through this virtual method.
    QString first() override { return QStringLiteral("computed"); }
};

// A derived model adds a role of its own and hands the rest to the base.
class DerivedModel : public DualRoledListModel
{
public:
    // Adds role 260 named "extra" to the base's three roles, so dataStr on the derived model can
    // resolve that name.
    QHash<int, QByteArray> roleNames() const override
    {
        auto names = DualRoledListModel::roleNames();
        names.insert(260, "extra");
        return names;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The extra role answers row × 100; for example, row 1 gives 100, which dataStrByRoleName
        // checks.
        if (role == 260)
            return index.row() * 100;
        // Every other role goes to the base, so "first" still reads the item's text.
        return DualRoledListModel::data(index, role);
    }
};

} // namespace

class TestDualRoledListModel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        model_ = std::make_unique<DualRoledListModel>();
        // The tester is attached right after the model is made, so every later change in the test
        // is checked.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            model_.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        // The tester goes first because it observes the model.
        tester_.reset();
        model_.reset();
    }

    void dataByRoleAndRange()
    {
        model_->append(Item("a", "A", 1));
        model_->append(Item("b", "B", 2));
        model_->append(Item("c", "C", 3));
        QCOMPARE(model_->rowCount(), 3);
        // Row 3 equals the row count and row -1 lies before the start; both give invalid indexes,
        // and data returns an invalid QVariant for them.
        QVERIFY(!model_->data(model_->index(3, 0), 258).isValid());
        QVERIFY(!model_->data(model_->index(-1, 0), 258).isValid());
        const QModelIndex second = model_->index(1, 0);
        // DisplayRole and role 258 both return the first text.
        QCOMPARE(model_->data(second, Qt::DisplayRole).toString(), QStringLiteral("b"));
        QCOMPARE(model_->data(second, 258).toString(), QStringLiteral("b"));
        QCOMPARE(model_->data(second, 259).toString(), QStringLiteral("B"));
        QCOMPARE(model_->data(second, 257).toInt(), 2);
        // Role 260 is unknown to the base model, so it gives an invalid value.
        QVERIFY(!model_->data(second, 260).isValid());
        const auto names = model_->roleNames();
        // roleNames lists exactly three entries; DisplayRole is answered by data without being
        // named here.
        QCOMPARE(names.size(), 3);
        QCOMPARE(names.value(257), QByteArray("value"));
        QCOMPARE(names.value(258), QByteArray("first"));
        QCOMPARE(names.value(259), QByteArray("second"));
    }

    void setDataWritesStoredMembers()
    {
        model_->append(Item("a", "A", 1));
        model_->append(std::make_shared<ComputedItem>());
        QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);

        // An unknown role and an out-of-range row are both refused, and neither emits dataChanged.
        QVERIFY(!model_->setData(model_->index(0, 0), 5, 260));
        QVERIFY(!model_->setData(model_->index(7, 0), 5, 257));
        QCOMPARE(changed.count(), 0);

        // The string "12" is stored as the integer 12 in the value role. A single dataChanged
        // follows, whose top-left and bottom-right are the same index and whose roles list holds
        // only 257.
        QVERIFY(model_->setData(model_->index(0, 0), QStringLiteral("12"), 257));
        QCOMPARE(model_->data(model_->index(0, 0), 257).toInt(), 12);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), model_->index(0, 0));
        QCOMPARE(changed[0][1].toModelIndex(), model_->index(0, 0));
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int>{257});

        QVERIFY(model_->setData(model_->index(0, 0), QStringLiteral("z"), 259));
        QCOMPARE(model_->data(model_->index(0, 0), 259).toString(), QStringLiteral("z"));

        // A computed text is not overwritten by a write to its role.
        QVERIFY(model_->setData(model_->index(1, 0), QStringLiteral("stored"), 258));
        // The write was accepted, but the item still shows its computed text.
        QCOMPARE(model_->data(model_->index(1, 0), 258).toString(), QStringLiteral("computed"));
    }

    void dataStrByRoleName()
    {
        model_->append(Item("a", "A", 1));
        QCOMPARE(model_->dataStr(0, QStringLiteral("second")).toString(), QStringLiteral("A"));
        QCOMPARE(model_->dataStr(0, QStringLiteral("value")).toInt(), 1);
        // An unknown role name falls back to the first text, "a", while row 4, past the end, gives
        // an invalid value.
        QCOMPARE(model_->dataStr(0, QStringLiteral("nosuchrole")).toString(), QStringLiteral("a"));
        QVERIFY(!model_->dataStr(4, QStringLiteral("first")).isValid());

        DerivedModel derived;
        derived.append(Item("x", "X", 0));
        derived.append(Item("y", "Y", 0));
        // dataStr uses the derived model's names and data, so "extra" on row 1 gives 1 × 100 =
        // 100.
        QCOMPARE(derived.dataStr(1, QStringLiteral("extra")).toInt(), 100);
        QCOMPARE(derived.dataStr(1, QStringLiteral("first")).toString(), QStringLiteral("y"));
    }

    void removeRowsTakesTheRange()
    {
        for (const char* name : {"a", "b", "c", "d"})
            model_->append(Item(name, "", 0));
        QSignalSpy removed(model_.get(), &QAbstractItemModel::rowsRemoved);
        // removeRows(1, 2) takes out "b" and "c" in one removal, announced with first 1 and last
        // 2, leaving "a" and "d".
        QVERIFY(model_->removeRows(1, 2));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed[0][1].toInt(), 1);
        QCOMPARE(removed[0][2].toInt(), 2);
        QCOMPARE(model_->rowCount(), 2);
        QCOMPARE(model_->data(model_->index(0, 0), 258).toString(), QStringLiteral("a"));
        QCOMPARE(model_->data(model_->index(1, 0), 258).toString(), QStringLiteral("d"));
    }

    void removeRowsRefusesBadRanges_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::newRow("negative row") << -1 << 1;
        QTest::newRow("zero count") << 0 << 0;
        QTest::newRow("negative count") << 1 << -2;
        QTest::newRow("past the end") << 2 << 2;
        QTest::newRow("row at count") << 3 << 1;
        // Here row + count would overflow int; like the other bad ranges on three rows, it must be
        // refused without a signal.
        QTest::newRow("overflowing count") << 1 << 2147483647;
    }
    void removeRowsRefusesBadRanges()
    {
        for (const char* name : {"a", "b", "c"})
            model_->append(Item(name, "", 0));
        QFETCH(int, row);
        QFETCH(int, count);
        QSignalSpy removed(model_.get(), &QAbstractItemModel::rowsRemoved);
        // Each bad range returns false, emits no rowsRemoved and leaves all three rows in place.
        QVERIFY(!model_->removeRows(row, count));
        QCOMPARE(removed.count(), 0);
        QCOMPARE(model_->rowCount(), 3);
    }

    void appendAnnouncesTheNewRow()
    {
        QSignalSpy inserted(model_.get(), &QAbstractItemModel::rowsInserted);
        model_->append(Item("a", "", 0));
        model_->append(Item("b", "", 0));
        model_->append(Item("c", "", 0));
        QCOMPARE(inserted.count(), 3);
        // Each append announces a single row whose first and last index are both the new row, so
        // the third append reports 2 and 2.
        QCOMPARE(inserted[0][1].toInt(), 0);
        QCOMPARE(inserted[0][2].toInt(), 0);
        QCOMPARE(inserted[2][1].toInt(), 2);
        QCOMPARE(inserted[2][2].toInt(), 2);
    }

    void itemsAreSharedNotCopied()
    {
        auto item = Item("a", "", 0);
        model_->append(item);
        // A change made through the test's own pointer shows through the model, so the model holds
        // the same object.
        item->value = 42;
        QCOMPARE(model_->data(model_->index(0, 0), 257).toInt(), 42);
        model_->removeRows(0, 1);
        // After removal the test's pointer is the only owner left, so the model has released its
        // reference.
        QCOMPARE(item.use_count(), 1L);
    }

private:
    std::unique_ptr<DualRoledListModel> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

CORVANE_GUILESS_TEST_CLASS(TestDualRoledListModel)
#include "tst_dual_roled_list_model.moc"
