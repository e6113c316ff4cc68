#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QSharedPointer>
#include <QVariantList>

class ITuneInItemSelector;
class RadioTimeResponse;

// The TuneIn directory as a table: one row per directory entry that the
// browse mode's selector keeps, in the order the answers brought them.
// Every appended answer adds rows in one model reset.
class TuneInBrowseModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum BrowseMode {
        Outline = 0,
        Presets = 1,
        Search = 2,
    };

    enum Column {
        IdColumn = 0,
        NameColumn = 1,
        GenreColumn = 2,
        DescriptionColumn = 3,
        BitrateColumn = 4,
        BaseColumnCount = 5,
    };

    TuneInBrowseModel(BrowseMode mode, QObject* parent = nullptr);
    ~TuneInBrowseModel() override;

    void setBrowseMode(BrowseMode mode);
    // Appends the answer's entries now when it is complete, else when it
    // finishes; a failed answer adds nothing.
    void watchResponse(QSharedPointer<RadioTimeResponse> response);
    void appendResults(const QVariantList& items);
    // The answer whose entries are being appended, null for entries given
    // directly (the presets selector reads how deep it lies).
    const RadioTimeResponse* answerBeingAppended() const { return m_appending; }

    QVariantMap rowData(int row) const;
    // Replaces the row's entry without telling the views.
    void setRowData(int row, const QVariantMap& map);
    // Gives every row's "URL" the new device serial (none when empty).
    void modifySerial(const QString& serial);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

public slots:
    void onResponseComplete();
    void iconLoaded(QString image);

private:
    QVariant displayValue(const QVariantMap& entry, int column) const;
    QVariant icon(const QVariantMap& entry, const QModelIndex& index) const;

    QVariantList m_rows;
    QList<QSharedPointer<RadioTimeResponse>> m_pending;
    ITuneInItemSelector* m_selector = nullptr;
    // The rows whose icon waits for an image, by image text. Persistent, so
    // that a removal above a row still names the same row.
    mutable QHash<QString, QList<QPersistentModelIndex>> m_waitingIcons;
    const RadioTimeResponse* m_appending = nullptr;
};
