// The player administration dialog with two players, the first not yet set
// up and selected. No discovery stands behind it here, so the screen fills
// the table as the players' answers would.

#include "ScreenCatalogue.h"

#include "AdminDialog.h"

#include <QIcon>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>

namespace {

struct AdminScreenRow
{
    QString name;
    QString model;
    QString version;
    QString address;
    bool identifying;
    bool notSetUp;
};

// The widgets are looked up by objectName, so renaming one in the dialog means renaming it here
// too.
QWidget* adminDialogScreen()
{
    ScreenCatalogue::useClientStyle();
    auto* dialog = new AdminDialog;
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("roomsTable"));
    const QList<AdminScreenRow> rows {
        {QStringLiteral("Kitchen"), QStringLiteral("0a:01"), QStringLiteral("2.3.20060"),
         QStringLiteral("10.213.0.2 - 00:1c:42:0a:0b:0c"), false, true},
        {QStringLiteral("Living Room"), QStringLiteral("0a:02"), QStringLiteral("2.4.1"),
         QStringLiteral("10.213.0.3 - 00:1c:42:0d:0e:0f"), true, false},
    };
    {
        // Keeps the table from emitting itemChanged for each cell, which slots connected to it
        // could take for a user's edit. The model behind the table still tells the view to
        // repaint.
        const QSignalBlocker blocker(table);
        // The rows must exist first: setItem() cannot place an item outside the table's current
        // size.
        table->setRowCount(rows.size());
        for (int row = 0; row < rows.size(); ++row) {
            const AdminScreenRow& r = rows.at(row);
            auto* name = new QTableWidgetItem(r.name);
            if (r.notSetUp) {
                name->setData(Qt::DecorationRole, QIcon(QStringLiteral(":/icons/newstar")));
                name->setData(AdminDialog::NotSetUpRole, true);
            }
            table->setItem(row, 0, name);
            table->setItem(row, 1, new QTableWidgetItem(r.model));
            table->setItem(row, 2, new QTableWidgetItem(r.version));
            table->setItem(row, 3, new QTableWidgetItem(r.address));
            auto* identify = new QTableWidgetItem(QStringLiteral("Identifying"));
            // setFlags() replaces the default flags, so leaving out ItemIsEditable makes the text
            // read-only while the box can still be ticked.
            identify->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            identify->setCheckState(r.identifying ? Qt::Checked : Qt::Unchecked);
            table->setItem(row, 4, identify);
        }
    }
    // Selects Kitchen, the player not set up. The blocker's scope has ended, so the dialog hears
    // of this selection as it would of a click.
    table->setCurrentCell(0, 0);
    // The default start-up volume (the screen program has no settings store).
    dialog->findChild<QSlider*>(QStringLiteral("initialPellorVolume"))->setValue(10);
    return dialog;
}

// Only the function is stored during static initialisation; the dialog is built when the program
// calls it, once a QApplication exists. The invalid QSize leaves the dialog at its own size.
const ScreenCatalogue::Registration adminDialog(QStringLiteral("admin-dialog"), QSize(),
                                                [] { return adminDialogScreen(); });

}
