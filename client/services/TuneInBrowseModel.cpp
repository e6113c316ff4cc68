/*
 * Keeps directory entries as variant maps in m_rows and serves them as a table. Entries come in
 * through appendResults, where the selector of the browse mode picks the rows; watchResponse calls
 * it at once for a complete reply and leaves an unfinished one to onResponseComplete. Cells are
 * worked out from the map at each request. An icon the cache does not have yet is noted in
 * m_waitingIcons, and iconLoaded has its rows drawn again once the picture is there.
 */
#include "TuneInBrowseModel.h"

#include "ClientImageCache.h"
#include "RadioTimeController.h"
#include "RadioTimeResponse.h"
#include "TuneInOutlineSelector.h"
#include "TuneInPresetsSelector.h"
#include "TuneInRoles.h"
#include "TuneInSearchSelector.h"

#include <QPixmap>
#include <QStringList>
#include <QUrl>

namespace {

const QSize TUNEIN_ICON_SIZE(32, 32);

// The URL text with its "serial" query items dropped and, unless serial is
// empty, one with the new value at the end. Everything else of the text
// stays as it was, encodings included.
QString tuneInRekeyedUrl(const QString& url, const QString& serial)
{
    const int queryStart = url.indexOf(QLatin1Char('?'));
    if (queryStart < 0)
        return url;
    // The query ends where a fragment begins, so a "serial=" behind the # is left alone.
    int queryEnd = url.indexOf(QLatin1Char('#'), queryStart);
    if (queryEnd < 0)
        queryEnd = url.size();
    const QStringList items = url.mid(queryStart + 1, queryEnd - queryStart - 1)
                                  .split(QLatin1Char('&'));
    QStringList kept;
    bool hadSerial = false;
    for (const QString& item : items) {
        // The name is decoded for the comparison only, so "seri%61l=1" counts as a serial too,
        // while kept items go back as they were written.
        const QString name = QUrl::fromPercentEncoding(item.section(QLatin1Char('='), 0, 0).toUtf8());
        if (name == QLatin1String("serial"))
            hadSerial = true;
        else
            kept << item;
    }
    // A URL that carried no serial does not gain one.
    if (!hadSerial)
        return url;
    if (!serial.isEmpty())
        kept << QStringLiteral("serial=") + QString::fromLatin1(QUrl::toPercentEncoding(serial));
    // For "a?serial=1&id=2#x" and the serial "9", queryStart is 1 and queryEnd 15, "id=2" is kept
    // and the result is "a?id=2&serial=9#x". With an empty serial it is "a?id=2#x".
    return url.left(queryStart + 1) + kept.join(QLatin1Char('&')) + url.mid(queryEnd);
}

}

TuneInBrowseModel::TuneInBrowseModel(BrowseMode mode, QObject* parent)
    : QAbstractTableModel(parent)
{
    setBrowseMode(mode);
}

TuneInBrowseModel::~TuneInBrowseModel()
{
    // The model owns its selector; the interface's virtual destructor lets it be deleted through
    // the base pointer.
    delete m_selector;
}

void TuneInBrowseModel::setBrowseMode(BrowseMode mode)
{
    ITuneInItemSelector* selector = nullptr;
    switch (mode) {
    case Outline:
        selector = new TuneInOutlineSelector;
        break;
    case Presets:
        selector = new TuneInPresetsSelector(this);
        break;
    case Search:
        selector = new TuneInSearchSelector;
        break;
    }
    // A mode without a selector keeps the present one, since appendResults uses m_selector without
    // a null check.
    if (!selector)
        return;
    // Rows already chosen stay as they are: the new selector takes effect from the next append.
    delete m_selector;
    m_selector = selector;
}

void TuneInBrowseModel::watchResponse(QSharedPointer<RadioTimeResponse> response)
{
    if (!response)
        return;
    if (response->isComplete()) {
        // Saved and put back, so that a complete reply added in the middle of another append does
        // not wipe out the mark of the outer one.
        const RadioTimeResponse* outer = m_appending;
        m_appending = response.data();
        appendResults(response->body());
        m_appending = outer;
        return;
    }
    // The connection below holds only a plain pointer and does not keep the reply alive.
    m_pending.append(response);
    connect(response.data(), &RadioTimeResponse::finished, this,
            &TuneInBrowseModel::onResponseComplete);
}

void TuneInBrowseModel::onResponseComplete()
{
    // One slot serves all pending replies, so the sender tells which of them has finished.
    auto* response = qobject_cast<RadioTimeResponse*>(sender());
    if (!response)
        return;
    m_appending = response;
    appendResults(response->body());
    m_appending = nullptr;
}

void TuneInBrowseModel::appendResults(const QVariantList& items)
{
    // How many rows the selector will add is not known beforehand, as an insert announcement would
    // require, so the whole model is reset. Views lose their selection by this, and persistent
    // indexes become invalid.
    beginResetModel();
    m_selector->selectItems(items, m_rows);
    endResetModel();
}

QVariantMap TuneInBrowseModel::rowData(int row) const
{
    // A row out of range gives an empty map.
    return m_rows.value(row).toMap();
}

void TuneInBrowseModel::setRowData(int row, const QVariantMap& map)
{
    if (row >= 0 && row < m_rows.size())
        m_rows[row] = map;
}

void TuneInBrowseModel::modifySerial(const QString& serial)
{
    const QString urlKey = QStringLiteral("URL");
    for (int row = 0; row < m_rows.size(); ++row) {
        QVariantMap entry = m_rows.at(row).toMap();
        // The URL is read and written back for every row; an entry that had none ends up with an
        // empty one.
        entry.insert(urlKey, tuneInRekeyedUrl(entry.value(urlKey).toString(), serial));
        m_rows[row] = entry;
    }
}

int TuneInBrowseModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int TuneInBrowseModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(BaseColumnCount);
}

QVariant TuneInBrowseModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const QVariantMap entry = m_rows.at(index.row()).toMap();
    switch (role) {
    case Qt::DisplayRole:
        return displayValue(entry, index.column());
    case Qt::DecorationRole:
        // Only the name cell has an icon, so the other columns start no image request.
        return index.column() == NameColumn ? icon(entry, index) : QVariant();
    case Qt::ToolTipRole:
        return tr("Format(s): %1").arg(entry.value(QStringLiteral("formats")).toString());
    case TuneInRoles::UrlRole:
        return entry.value(QStringLiteral("URL"));
    case TuneInRoles::ImageRole:
        return entry.value(QStringLiteral("image"));
    case TuneInRoles::GuideIdRole:
        return entry.value(QStringLiteral("guide_id"));
    case TuneInRoles::SubtextRole:
    case TuneInRoles::SecondLineRole:
        return entry.value(QStringLiteral("subtext"));
    case TuneInRoles::DescriptionRole:
        return entry.value(QStringLiteral("description"));
    case TuneInRoles::TypeRole:
        return entry.value(QStringLiteral("type"));
    case TuneInRoles::GenreIdRole:
        return entry.value(QStringLiteral("genre_id"));
    case TuneInRoles::ChildrenRole:
        return entry.value(QStringLiteral("children"));
    case TuneInRoles::BitrateRole:
        return entry.value(QStringLiteral("bitrate"));
    case TuneInRoles::TextRole:
        return entry.value(QStringLiteral("text"));
    default:
        return QVariant();
    }
}

QVariant TuneInBrowseModel::displayValue(const QVariantMap& entry, int column) const
{
    switch (column) {
    case IdColumn:
        return entry.value(QStringLiteral("guide_id"));
    case NameColumn:
        return entry.value(QStringLiteral("text"));
    case GenreColumn:
        return RadioTimeController::instance()->genreFromId(
            entry.value(QStringLiteral("genre_id")).toString());
    case DescriptionColumn:
        return entry.value(QStringLiteral("subtext"));
    case BitrateColumn: {
        const QVariant bitrate = entry.value(QStringLiteral("bitrate"));
        // An entry without a bitrate leaves the cell empty instead of showing a bare "kbps"; one
        // with 128 shows "128kbps".
        if (!bitrate.isValid())
            return QVariant();
        return tr("%1kbps").arg(bitrate.toString());
    }
    default:
        return QVariant();
    }
}

QVariant TuneInBrowseModel::icon(const QVariantMap& entry, const QModelIndex& index) const
{
    const QString image = entry.value(QStringLiteral("image")).toString();
    if (image.isEmpty())
        return QVariant();
    ClientImageCache* cache = ClientImageCache::instance();
    const QPixmap pixmap = cache->recieveImage(image, TUNEIN_ICON_SIZE);
    if (pixmap.isNull()) {
        // Rows with the same image share one list, which is created here on first use. The indexes
        // are persistent, so they follow their rows when earlier ones are removed.
        QList<QPersistentModelIndex>& waiting = m_waitingIcons[image];
        if (!waiting.contains(index))
            waiting.append(QPersistentModelIndex(index));
        // This runs each time a view asks for a missing icon; without the unique connection
        // iconLoaded would be called once for every such request.
        connect(cache, &ClientImageCache::imageLoaded, this, &TuneInBrowseModel::iconLoaded,
                Qt::UniqueConnection);
    }
    return pixmap;
}

void TuneInBrowseModel::iconLoaded(QString image)
{
    const auto found = m_waitingIcons.find(image);
    if (found == m_waitingIcons.end())
        return;
    // Copied and erased before any signal goes out: dataChanged can make a view call icon again,
    // which may change m_waitingIcons during the loop.
    const QList<QPersistentModelIndex> waiting = found.value();
    m_waitingIcons.erase(found);
    // Also done before the signals, as a connection that icon makes during them would otherwise be
    // cut. The next missing icon connects again.
    if (m_waitingIcons.isEmpty())
        disconnect(ClientImageCache::instance(), &ClientImageCache::imageLoaded, this,
                   &TuneInBrowseModel::iconLoaded);
    for (const QPersistentModelIndex& index : waiting) {
        // A row removed or reset meanwhile waits no more.
        if (index.isValid())
            emit dataChanged(index, index);
    }
}

QVariant TuneInBrowseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (section) {
        case IdColumn:
            return QStringLiteral("id");
        case NameColumn:
            return tr("Name");
        case GenreColumn:
            return tr("Genre");
        case DescriptionColumn:
            return tr("Description");
        case BitrateColumn:
            return tr("Bitrate");
        default:
            return QVariant();
        }
    case ItemRoles::HeaderHiddenRole:
        return section == IdColumn;
    case ItemRoles::HeaderWidthRole:
        switch (section) {
        case IdColumn:
            return -1;
        case NameColumn:
        case DescriptionColumn:
            return 350;
        case GenreColumn:
            return 100;
        case BitrateColumn:
            return 70;
        default:
            return QVariant();
        }
    default:
        return QVariant();
    }
}

bool TuneInBrowseModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Only rows that exist are announced and removed: announcing rows past
    // the end would break the views' and proxies' idea of the model.
    if (parent.isValid() || row < 0 || count <= 0 || row >= m_rows.size())
        return false;
    // With 5 rows, row 3 and count 10 this is min(13, 5) - 1 = 4, so rows 3 and 4 go.
    const int last = qMin(row + count, m_rows.size()) - 1;
    beginRemoveRows(QModelIndex(), row, last);
    // The end of erase is exclusive while last is the final row removed, hence the + 1.
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + last + 1);
    endRemoveRows();
    return true;
}

Qt::ItemFlags TuneInBrowseModel::flags(const QModelIndex& index) const
{
    // The root is no item: drops on the list's empty area only.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
           | Qt::ItemIsEnabled;
}
