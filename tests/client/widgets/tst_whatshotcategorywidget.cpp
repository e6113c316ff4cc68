/*
 * Drives the category chooser through populateCombo() and watches its categoryChanged signal with
 * a spy. The cases fill the widget from small in-memory models made by categories(), and compare
 * the first argument of the signal with the number stored under ItemRoles::IdRole in the row that
 * became current. Where the spy is attached decides what is measured: before populateCombo() it
 * sees the report made by filling, after it only what follows. The inner combo box is reached by
 * its object name, so renaming it breaks these cases.
 */
#include "TestMain.h"

#include "ListViewComboBox.h"
#include "WhatsHotCategoryWidget.h"
#include "WidgetProbes.h"
#include "client/model/ItemRoles.h"

#include <QLayout>
#include <QSignalSpy>
#include <QStandardItemModel>

namespace {

// A category model as the streaming pages give it: a name and a genre id.
QStandardItemModel* categories(QObject* parent, const QList<QPair<QString, int>>& rows)
{
    // The model belongs to the parent passed in, here the widget under test, so it is deleted with
    // the widget and the cases free nothing.
    auto* model = new QStandardItemModel(parent);
    for (const auto& row : rows) {
        auto* item = new QStandardItem(row.first);
        item->setData(row.second, ItemRoles::IdRole);
        model->appendRow(item);
    }
    return model;
}

}

class TestWhatsHotCategoryWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void construction();
    void populateReportsFirstRow();
    void choiceReportsGenre();
    void secondModelReportsOnce();
    void emptyAndMissingModels();
    void shownWithCategories();
};

// Under the client's own style sheet, as the widgets run.
void TestWhatsHotCategoryWidget::initTestCase()
{
    QVERIFY(!WidgetProbes::useClientStyleSheet().isEmpty());
}

void TestWhatsHotCategoryWidget::construction()
{
    WhatsHotCategoryWidget widget;
    QCOMPARE(widget.objectName(), QStringLiteral("WhatsHotCategoryWidget"));
    auto* combo = widget.findChild<ListViewComboBox*>(QStringLiteral("whatsHotCategoryCombo"));
    QVERIFY(combo);
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->maxVisibleItems(), 30);
    QVERIFY(combo->hasFrame());
    QCOMPARE(combo->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(combo->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(widget.layout()->contentsMargins(), QMargins());
}

void TestWhatsHotCategoryWidget::populateReportsFirstRow()
{
    WhatsHotCategoryWidget widget;
    QStandardItemModel* model = categories(&widget,
        {{QStringLiteral("All genres"), 7}, {QStringLiteral("Jazz"), 11}, {QStringLiteral("Rock"), 42}});
    QSignalSpy changed(&widget, &WhatsHotCategoryWidget::categoryChanged);

    widget.populateCombo(model);
    // Reported during the call, before any event loop runs.
    QCOMPARE(changed.count(), 1);
    // The argument is the id under IdRole, 7 for "All genres", not the row number 0.
    QCOMPARE(changed.first().first().toInt(), 7);
    // 132 is 0x80 + 0x04, the value of Qt::AlignCenter. It is read back from the caller's own
    // model, so filling the combo writes to that model, and the next check shows row 1 left alone.
    QCOMPARE(model->index(0, 0).data(Qt::TextAlignmentRole).toInt(), 132);
    QVERIFY(!model->index(1, 0).data(Qt::TextAlignmentRole).isValid());
}

void TestWhatsHotCategoryWidget::choiceReportsGenre()
{
    WhatsHotCategoryWidget widget;
    widget.populateCombo(categories(&widget,
        {{QStringLiteral("All genres"), 7}, {QStringLiteral("Jazz"), 11}, {QStringLiteral("Rock"), 42}}));
    // Attached after filling, so the report of genre 7 is not counted and the choice of row 2 must
    // give exactly one signal, with 42.
    QSignalSpy changed(&widget, &WhatsHotCategoryWidget::categoryChanged);
    auto* combo = widget.findChild<ListViewComboBox*>(QStringLiteral("whatsHotCategoryCombo"));

    combo->setCurrentIndex(2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toInt(), 42);
}

void TestWhatsHotCategoryWidget::secondModelReportsOnce()
{
    WhatsHotCategoryWidget widget;
    widget.populateCombo(categories(&widget, {{QStringLiteral("All genres"), 7}}));
    QSignalSpy changed(&widget, &WhatsHotCategoryWidget::categoryChanged);

    widget.populateCombo(categories(&widget, {{QStringLiteral("Pop"), 3}, {QStringLiteral("Soul"), 5}}));
    // One report for the swap: neither the old genre 7 nor a passing state without a selection may
    // be signalled on the way to 3.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toInt(), 3);
}

void TestWhatsHotCategoryWidget::emptyAndMissingModels()
{
    WhatsHotCategoryWidget widget;
    QSignalSpy changed(&widget, &WhatsHotCategoryWidget::categoryChanged);
    // Must be registered before the call. Qt Test also fails the case if the message does not
    // come, so this checks the warning as well.
    QTest::ignoreMessage(QtWarningMsg, "WhatsHotCategoryWidget::populateCombo: no model");
    widget.populateCombo(nullptr);
    widget.populateCombo(categories(&widget, {}));
    // Covers both calls above: neither a null model nor one without rows has a genre to report.
    QCOMPARE(changed.count(), 0);
}

// No empty box before the categories come: the chooser shows with its
// first categories, keeping its place meanwhile.
void TestWhatsHotCategoryWidget::shownWithCategories()
{
    WhatsHotCategoryWidget widget;
    widget.resize(300, 40);
    widget.show();
    auto* combo = widget.findChild<ListViewComboBox*>(QStringLiteral("whatsHotCategoryCombo"));
    // A child counts as visible only while its parents are, so this check and the later ones mean
    // something only after show().
    QVERIFY(!combo->isVisible());
    QVERIFY(combo->sizePolicy().retainSizeWhenHidden());
    // An empty model must not reveal the box; it takes the first row, added below, to do that.
    widget.populateCombo(categories(&widget, {}));
    QVERIFY(!combo->isVisible());
    widget.populateCombo(categories(&widget, {{QStringLiteral("All genres"), 7}}));
    QVERIFY(combo->isVisible());
    QCOMPARE(combo->currentText(), QStringLiteral("All genres"));
}

ORVANE_GUI_TEST_MAIN(TestWhatsHotCategoryWidget)
#include "tst_whatshotcategorywidget.moc"
