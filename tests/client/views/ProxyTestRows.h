#pragma once

#include "TestSupport.h"

#include <QStandardItemModel>
#include <QStringList>
#include <QVariantList>

// A table model of the given rows (display values, a null variant leaves
// the cell empty) with the header labels "h0", "h1", ...
inline QStandardItemModel* tableOf(const QList<QVariantList>& rows, int columns,
                                   QObject* parent = nullptr)
{
    auto* model = new QStandardItemModel(0, columns, parent);
    QStringList labels;
    for (int column = 0; column < columns; ++column)
        labels << QStringLiteral("h%1").arg(column);
    model->setHorizontalHeaderLabels(labels);
    for (const QVariantList& values : rows) {
        QList<QStandardItem*> items;
        for (int column = 0; column < columns; ++column) {
            auto* item = new QStandardItem;
            if (column < values.size() && !values.at(column).isNull())
                item->setData(values.at(column), Qt::DisplayRole);
            items << item;
        }
        model->appendRow(items);
    }
    return model;
}

// The display values of one column of a model, row by row.
inline QVariantList columnOf(const QAbstractItemModel* model, int column)
{
    QVariantList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->index(row, column).data();
    return values;
}

// The first column of every row that a query on a database file gives, as
// python3's sqlite3 reads it, joined by ",".
inline QString sqliteColumn(const QString& file, const QString& sql, const QStringList& arguments = {})
{
    static const char* const script = R"py(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print(",".join(str(r[0]) for r in db.execute(sys.argv[2], sys.argv[3:])))
)py";
    const OrvaneTest::ProcessResult answer
        = OrvaneTest::run("python3", QStringList {"-c", script, file, sql} + arguments);
    return QString::fromUtf8(answer.out).trimmed();
}
