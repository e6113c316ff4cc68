/*
 * Filters and sorts a source model while answering header roles from the shared column layout and
 * the row id from column 0. Sorting through standardLessThan reads a column's texts once into a
 * hash by column and remembers the last column's entry along with the sort settings. Two levels of
 * forgetting keep this right: a new sort or a changed setting drops only the remembered entry,
 * while a change of the source goes through the virtual sourceChanged and drops the texts and keys
 * as well.
 */
#include "BaseProxyModel.h"

#include "ColumnLayoutStore.h"
#include "ItemRoles.h"
#include "TrackListMime.h"

#include <QAbstractTableModel>
#include <QDebug>
#include <QMimeData>

BaseProxyModel::BaseProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
    // The comparison's settings are read at the first comparison of a sort
    // rather than on every one of its n log n comparisons. A setter sorts
    // again before it signals the change, but every sort of the proxy
    // starts with a layout change or a reset of the proxy.
    const auto forgetComparison = [this] {
        m_lastSortTexts = nullptr;
        m_lastSortColumn = -1;
    };
    connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, forgetComparison);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, forgetComparison);
    connect(this, &QSortFilterProxyModel::sortRoleChanged, this, forgetComparison);
    connect(this, &QSortFilterProxyModel::sortCaseSensitivityChanged, this, forgetComparison);
    connect(this, &QSortFilterProxyModel::sortLocaleAwareChanged, this, forgetComparison);
}

void BaseProxyModel::setSourceModel(QAbstractItemModel* model)
{
    // Only the connections made here are cut; the base class looks after its own to the old
    // source.
    for (const QMetaObject::Connection& connection : qAsConst(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    // Connected before the proxy's own handlers, which sort with the caches.
    if (model) {
        const auto changed = [this] { sourceChanged(); };
        m_sourceConnections
            << connect(model, &QAbstractItemModel::modelAboutToBeReset, this, changed)
            << connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, changed)
            << connect(model, &QAbstractItemModel::dataChanged, this, changed)
            << connect(model, &QAbstractItemModel::rowsInserted, this, changed)
            << connect(model, &QAbstractItemModel::rowsRemoved, this, changed)
            << connect(model, &QAbstractItemModel::rowsMoved, this, changed)
            << connect(model, &QAbstractItemModel::columnsInserted, this, changed)
            << connect(model, &QAbstractItemModel::columnsRemoved, this, changed);
    }
    // The base call below may already filter and sort, so the caches of the old source must be
    // gone and m_flatSource must describe the new one before it runs.
    sourceChanged();
    m_flatSource = qobject_cast<QAbstractTableModel*>(model) != nullptr;
    QSortFilterProxyModel::setSourceModel(model);
}

void BaseProxyModel::sourceChanged()
{
    m_sortKeys.clear();
    m_sortTexts.clear();
    // This pointer leads into a value of m_sortTexts, so it must not outlive the clearing of that
    // hash.
    m_lastSortTexts = nullptr;
    m_lastSortColumn = -1;
    m_lastSortSource = nullptr;
}

void BaseProxyModel::setSearchTerm(QString searchTerm)
{
    m_searchTerm = searchTerm;
    // Filtered before the signal, so that listeners find the new set of rows.
    invalidateFilter();
    emit filterChanged();
}

const QVariantList& BaseProxyModel::columns() const
{
    // metaObject() is virtual, so the name is the subclass's: two ArtistsProxyModel objects with
    // different roles share one layout.
    return ColumnLayoutStore::instance()->layout(QString::fromLatin1(metaObject()->className()),
                                                 defaultColumnSizes());
}

QVariant BaseProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    const QVariantList& layout = columns();
    // The limit is the length of the layout, not the source's column count: with five default
    // sizes, section 5 gets no header even if the source has a sixth column.
    if (section < 0 || section >= layout.size()) {
        qWarning() << Q_FUNC_INFO << this << "headerData: bad section index" << section;
        return QVariant();
    }
    switch (role) {
    case ItemRoles::HeaderLastColumnRole:
        return columnCount() == section + 1;
    case ItemRoles::HeaderWidthRole:
        return layout.at(section);
    case ItemRoles::HeaderHiddenRole:
        return layout.at(section).toInt() < 0;
    default:
        return sourceHeader(section, orientation, role);
    }
}

QVariant BaseProxyModel::sourceHeader(int section, Qt::Orientation orientation, int role) const
{
    return sourceModel() ? sourceModel()->headerData(section, orientation, role) : QVariant();
}

bool BaseProxyModel::setHeaderData(int section, Qt::Orientation, const QVariant& value, int role)
{
    if (role != ItemRoles::HeaderWidthRole)
        return false;
    const QString className = QString::fromLatin1(metaObject()->className());
    // The layout is loaded before a width can go into it.
    columns();
    return ColumnLayoutStore::instance()->setWidth(className, section, value.toInt());
}

QVariant BaseProxyModel::data(const QModelIndex& index, int role) const
{
    if (role != ItemRoles::IdRole)
        return QSortFilterProxyModel::data(index, role);
    if (!index.model())
        return QVariant();
    // The id is the display value of the row's first cell, asked through the virtual data() so
    // that a subclass's override applies: index (7, 3) answers with what (7, 0) displays.
    const QModelIndex first = index.column() == 0 ? index : index.sibling(index.row(), 0);
    return data(first, Qt::DisplayRole);
}

Qt::ItemFlags BaseProxyModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return QSortFilterProxyModel::flags(index);
    // Column 0 cannot be selected, so a selected row consists of its other columns; its id is
    // still reached from any of them through IdRole.
    if (index.column() == 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QMimeData* BaseProxyModel::trackListMimeData(
    const QModelIndexList& indexes,
    const std::function<QStringList(const QVariant& rowId)>& tracksOfRow) const
{
    auto* mime = new QMimeData;
    // The ids come from the proxy's own data(), so the indexes must be this proxy's, not the
    // source's. The new object has no parent and belongs to the caller.
    mime->setData(QString::fromLatin1(OV_MIME_TRACKLIST),
                  trackListPayload(indexes, [this, &tracksOfRow](const QModelIndex& index) {
                      return tracksOfRow(data(index, ItemRoles::IdRole));
                  }));
    return mime;
}

Qt::ItemFlags BaseProxyModel::draggableFlags(const QModelIndex& index) const
{
    // The qualified calls are needed: a subclass's flags() that uses this helper would otherwise
    // be called from here again without end.
    if (!index.isValid())
        return BaseProxyModel::flags(index);
    return BaseProxyModel::flags(index) | Qt::ItemIsDragEnabled;
}

QVariant BaseProxyModel::cell(const QModelIndex& index, int column) const
{
    // Only the row is mapped, as the column is already a source column. Needs a source and a valid
    // index of this proxy.
    return sourceModel()->index(mapToSource(index).row(), column).data();
}

QString BaseProxyModel::sourceText(int sourceRow, int column) const
{
    return sourceModel()->index(sourceRow, column).data().toString();
}

bool BaseProxyModel::sourceContainsTerm(int sourceRow, int column) const
{
    // An empty term is contained in every text, so without a search each cell matches.
    return sourceText(sourceRow, column).contains(m_searchTerm, Qt::CaseInsensitive);
}

const ColumnSortKeys& BaseProxyModel::sortKeys(int column) const
{
    // The lookup adds an unbuilt entry for a new column. The reference holds only until
    // sourceChanged clears the hash.
    ColumnSortKeys& keys = m_sortKeys[column];
    if (!keys.isBuilt())
        keys = ColumnSortKeys(sourceModel(), column);
    return keys;
}

bool BaseProxyModel::standardLessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const int column = left.column();
    // Taken at the first comparison of a sort or when the column changes; the other comparisons go
    // straight to the remembered texts.
    if (column != m_lastSortColumn || !m_lastSortTexts) {
        const QAbstractItemModel* source = sourceModel();
        // The texts are kept by row of a flat source: anything else (another
        // model's index, a child row, two columns) takes the standard way.
        if (!source || !sameSourceColumn(source, left, right))
            return QSortFilterProxyModel::lessThan(left, right);
        const int role = sortRole();
        ColumnSortTexts& texts = m_sortTexts[column];
        // Texts read under another sort role are of no use, so they are read again.
        if (!texts.isBuilt() || texts.role() != role)
            texts = ColumnSortTexts(source, column, role);
        m_lastSortTexts = &texts;
        m_lastSortColumn = column;
        m_lastSortSource = source;
        m_sortLocaleAware = isSortLocaleAware();
        m_sortCase = sortCaseSensitivity();
    } else if (!sameSourceColumn(m_lastSortSource, left, right)) {
        return QSortFilterProxyModel::lessThan(left, right);
    }
    const ColumnSortTexts& texts = *m_lastSortTexts;
    const int l = left.row();
    const int r = right.row();
    // Numbers, null values and rows added after the texts were read are left to the standard
    // comparison, which asks the model.
    if (!texts.isText(l) || !texts.isText(r))
        return QSortFilterProxyModel::lessThan(left, right);
    // What the standard comparison does with two texts.
    if (m_sortLocaleAware)
        return texts.text(l).localeAwareCompare(texts.text(r)) < 0;
    // Gives the same order as compare() but is mostly settled by the first eight code units,
    // without touching the texts.
    if (m_sortCase == Qt::CaseSensitive)
        return texts.caseSensitiveLess(l, r);
    return texts.text(l).compare(texts.text(r), m_sortCase) < 0;
}

bool BaseProxyModel::sameSourceColumn(const QAbstractItemModel* source, const QModelIndex& left,
                                      const QModelIndex& right) const
{
    // The caches know a cell by row number alone, so a child in row 3 would be taken for the
    // top-level row 3. A table has no children, which saves it the parent() calls.
    return left.model() == source && right.model() == source && right.column() == left.column()
        && (m_flatSource || (!left.parent().isValid() && !right.parent().isValid()));
}
