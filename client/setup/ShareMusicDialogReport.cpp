// The music library sharing page: a library's import report.

#include "ShareMusicDialog.h"

#include "BaseMusicLibrary.h"
#include "LibraryImportReport.h"
#include "LibraryPeers.h"
#include "LogQuote.h"
#include "MusicLibrary.h"
#include "MusicLibraryWidget.h"
#include "Node.h"
#include "ShellPieces.h"
#include "StringUtils.h"
#include "Ui_ShareMusic.h"

#include <QDebug>
#include <QHash>
#include <QLabel>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>

namespace {
const int SHARE_MUSIC_NAME_IN_BOX = 64;
}

void ShareMusicDialog::onReport()
{
    auto* listed = selectedRow ? qobject_cast<MusicLibrary*>(selectedRow->musicLibrary()) : nullptr;
    const QSharedPointer<Node> source = listed ? listed->source() : QSharedPointer<Node>();
    if (!source)
        return;
    source->callWithCallback(
        QStringLiteral("sourceImportReport"), {listed->libraryId()}, this, "gotLibraryReport");
    // A report that never comes (an error answer, a busy or vanished
    // computer) would leave the button doing nothing at all: it is given up
    // after the library call time-out and the user told.
    reportAskedId = listed->libraryId();
    reportAskedName = elideString(listed->name(), SHARE_MUSIC_NAME_IN_BOX);
    reportTimer->start(BaseMusicLibrary::libraryCallTimeout());
}

void ShareMusicDialog::gotLibraryReport(QVariant reportData)
{
    const QVariantMap report = reportData.toMap();
    const QVariant uuid = report.value(QStringLiteral("uuid"));
    if (!libraries.contains(uuid.toString())) {
        qWarning() << "gotLibraryReport: no library with UUID:" << uuid;
        // The answer to the report asked for (the source no longer knows the
        // library): said, not only logged.
        if (!reportAskedId.isEmpty())
            tellNoReport(tr("The computer that shares the library '%1' has no import report for it.")
                             .arg(reportAskedName));
        return;
    }
    if (uuid.toString() == reportAskedId) {
        reportTimer->stop();
        reportAskedId.clear();
    }
    // Where the library's source runs decides whose disk the report speaks of.
    const MusicLibrary* library = libraries.value(uuid.toString());
    const QSharedPointer<Node> local
        = discovery ? LibraryPeers::instance()->localSource(discovery) : QSharedPointer<Node>();
    const QSharedPointer<Node> host = library ? library->source() : QSharedPointer<Node>();
    fillReport(report, local && host && local->id() == host->id());
    ui->stack->setCurrentWidget(ui->reportPage);
    updateUi();
}

void ShareMusicDialog::onReportTimeout()
{
    qWarning() << "ShareMusicDialog: no import report from the computer that shares"
               << LogQuote::bounded(reportAskedName) << "within"
               << BaseMusicLibrary::libraryCallTimeout() << "ms";
    tellNoReport(tr("The computer that shares the library '%1' did not send its import report. It "
                    "may be busy or no longer on the network; please try again later.")
                     .arg(reportAskedName));
}

void ShareMusicDialog::tellNoReport(const QString& why)
{
    reportTimer->stop();
    reportAskedId.clear();
    ShellPieces::instance()->plainTextBox(QMessageBox::Information, this, tr("Library Report"), why,
        QMessageBox::Ok, QMessageBox::NoButton);
}

void ShareMusicDialog::fillReport(const QVariantMap& report, bool thisComputer)
{
    const int tracks = report.value(QStringLiteral("tracks")).toInt();
    const QVariantList filtered = report.value(QStringLiteral("filtered")).toList();
    // An import that could not be stored (a full disk) left the library as
    // it was: how many songs the folder holds is not known, and the songs
    // listed are only the unplayable ones of those read so far.
    const QString incomplete
        = incompleteImportText(report.value(QStringLiteral("import-incomplete")), thisComputer);
    // Files the sharing program stopped in are no format to convert.
    int stopped = 0;
    for (const QVariant& element : filtered)
        stopped += element.type() == QVariant::List && isStoppedReadingEntry(element.toList()) ? 1 : 0;
    const bool toConvert = filtered.size() > stopped;
    QString summary;
    if (incomplete.isEmpty()) {
        // Counted wide: "tracks" comes from the network and may be any int.
        summary = availableText.arg(tracks).arg(qint64(tracks) + filtered.size());
        if (toConvert)
            summary += QLatin1Char(' ')
                + tr("The unavailable songs have the file formats listed below. These would need to "
                     "be converted to play on your Pellor.");
    } else {
        summary = incomplete + QLatin1Char(' ')
            + tr("Until then, %1 songs of this library are available.").arg(tracks);
        if (toConvert)
            summary += QLatin1Char(' ')
                + tr("Of the songs read so far, those listed below have file formats that would "
                     "need to be converted to play on your Pellor.");
    }
    if (stopped > 0)
        summary += QLatin1Char(' ')
            + tr("The program that shares this library stopped while reading %1 of its songs: they "
                 "are left out until their files change.")
                  .arg(stopped);
    ui->label_4->setVisible(toConvert);
    ui->fileFormatsTable->setVisible(!filtered.isEmpty());
    // The summary may carry the source's words for a write error: shown as
    // they are, never as markup.
    ui->libraryReportLabel2->setTextFormat(Qt::PlainText);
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
        auto* format = new QTableWidgetItem(translateFileFormat(entry.at(0).toString()));
        // The column is narrow: the reason in full on hovering.
        if (isStoppedReadingEntry(entry))
            format->setToolTip(tr("The program that shares this library stopped while reading "
                                  "this file"));
        table->setItem(row, 1, format);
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
