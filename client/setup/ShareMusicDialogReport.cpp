// The music library sharing page: a library's import report.

#include "ShareMusicDialog.h"

#include "LibraryImportReport.h"
#include "MusicLibrary.h"
#include "MusicLibraryWidget.h"
#include "Node.h"
#include "Ui_ShareMusic.h"

#include <QDebug>
#include <QHash>
#include <QLabel>
#include <QStackedWidget>
#include <QTableWidget>

void ShareMusicDialog::onReport()
{
    auto* listed = selectedRow ? qobject_cast<MusicLibrary*>(selectedRow->musicLibrary()) : nullptr;
    const QSharedPointer<Node> source = listed ? listed->source() : QSharedPointer<Node>();
    if (!source)
        return;
    source->callWithCallback(
        QStringLiteral("sourceImportReport"), {listed->libraryId()}, this, "gotLibraryReport");
}

void ShareMusicDialog::gotLibraryReport(QVariant reportData)
{
    const QVariantMap report = reportData.toMap();
    const QVariant uuid = report.value(QStringLiteral("uuid"));
    if (!libraries.contains(uuid.toString())) {
        qWarning() << "gotLibraryReport: no library with UUID:" << uuid;
        return;
    }
    fillReport(report);
    ui->stack->setCurrentWidget(ui->reportPage);
    updateUi();
}

void ShareMusicDialog::fillReport(const QVariantMap& report)
{
    const int tracks = report.value(QStringLiteral("tracks")).toInt();
    const QVariantList filtered = report.value(QStringLiteral("filtered")).toList();
    // Counted wide: "tracks" comes from the network and may be any int.
    QString summary = availableText.arg(tracks).arg(qint64(tracks) + filtered.size());
    ui->label_4->setVisible(!filtered.isEmpty());
    ui->fileFormatsTable->setVisible(!filtered.isEmpty());
    if (!filtered.isEmpty())
        summary += QLatin1Char(' ')
            + tr("The unavailable songs have the file formats listed below. These would need to be "
                 "converted to play on your Pellor.");
    ui->libraryReportLabel2->setText(summary);

    QTableWidget* table = ui->fileFormatsTable;
    table->setRowCount(0);
    QHash<QString, int> rowOfKey;
    for (const QVariant& element : filtered) {
        const QVariantList entry = element.toList();
        // Format, rate, bits and protection are read from every entry.
        if (element.type() != QVariant::List || entry.size() < 4) {
            qWarning() << "ShareMusicDialog::gotLibraryReport: skipping a malformed entry:" << element;
            continue;
        }
        const QString key = fileFormatIdentForTuple(entry);
        const auto known = rowOfKey.constFind(key);
        if (known != rowOfKey.constEnd()) {
            QTableWidgetItem* count = table->item(known.value(), 0);
            const int songs = count->data(Qt::UserRole).toInt() + 1;
            count->setData(Qt::UserRole, songs);
            count->setText(QString::number(songs));
            continue;
        }
        const int row = table->rowCount();
        table->insertRow(row);
        rowOfKey.insert(key, row);
        auto* count = new QTableWidgetItem(QStringLiteral("1"));
        count->setData(Qt::UserRole, 1);
        table->setItem(row, 0, count);
        table->setItem(row, 1, new QTableWidgetItem(translateFileFormat(entry.at(0).toString())));
        table->setItem(row, 2,
            new QTableWidgetItem(fileFormatBitRate(entry.at(1).toInt(), entry.at(2).toInt())));
        if (entry.at(3).toBool())
            table->setItem(row, 3, new QTableWidgetItem(tr("Encrypted")));
    }
}

void ShareMusicDialog::onBack()
{
    ui->stack->setCurrentWidget(ui->librariesPage);
    updateUi();
}
