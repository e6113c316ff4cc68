#include "DBase.h"

#include "DatabasePrivate.h"
#include "ReplicaText.h"
#include "TitleId.h"

#include <QDebug>
#include <QSqlQuery>

#include "SqlStatement.h"

using SqlStatement::execute;

namespace {

// The search text is bound to :t inside the pattern, never written into the
// statement: a quote matches a quote, % and _ keep their LIKE meaning, and a
// NUL in the text cannot end the statement early.
const QLatin1String PATTERN("('%'||:t||'%')");

// The where clause of a search kind; a null string for a kind outside 0..4.
QString searchKernel(int kind)
{
    switch (kind) {
    case 0:
        return QStringLiteral("title LIKE ") + PATTERN
               + QStringLiteral(" OR performer in (SELECT id FROM artist WHERE name LIKE ") + PATTERN
               + QStringLiteral(") OR album in (SELECT id FROM album WHERE title LIKE ") + PATTERN
               + QStringLiteral(")");
    case 1:
        return QStringLiteral("performer=1 AND name LIKE ") + PATTERN;
    case 2:
        return QStringLiteral("title LIKE ") + PATTERN
               + QStringLiteral(" OR  performer IN (SELECT id FROM artist WHERE name LIKE ") + PATTERN
               + QStringLiteral(") ");
    case 3:
        return QStringLiteral("conductor=1 AND name LIKE ") + PATTERN;
    case 4:
        return QStringLiteral("composer=1 AND name LIKE ") + PATTERN;
    default:
        return QString();
    }
}

// A null text would bind as NULL and match nothing; an empty one matches
// every row.
QString bindable(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString table(int kind)
{
    return kind == 0 ? QStringLiteral("track") : (kind == 2 ? QStringLiteral("album") : QStringLiteral("artist"));
}

}

QList<DBase::TitleId> DBase::search(QString text, int kind, int offset, int limit) const
{
    const QString where = searchKernel(kind);
    if (where.isNull())
        return {};
    QString select;
    if (kind == 0)
        select = QStringLiteral("SELECT " REPLICA_NAME_SQL("track", "track", "title") ", id, image_id FROM track WHERE ");
    else if (kind == 2)
        select = QStringLiteral("SELECT " REPLICA_NAME_SQL("album", "album", "title") ", id, cover_id FROM album WHERE ");
    else
        select = QStringLiteral("SELECT " REPLICA_NAME_SQL("artist", "artist", "name") ", id, '' FROM artist WHERE ");
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(select + where + QStringLiteral(" LIMIT :lim OFFSET :off"));
    q.bindValue(QStringLiteral(":t"), bindable(text));
    q.bindValue(QStringLiteral(":lim"), limit);
    q.bindValue(QStringLiteral(":off"), offset);
    if (!execute(q)) {
        qWarning() << "DBase::search: SELECT failed:" << q.lastError().text();
        return {};
    }
    QList<TitleId> rows;
    while (q.next())
        rows.append(TitleId(ReplicaText::name(q.value(0)), q.value(1).toInt(), q.value(2).toString()));
    return rows;
}

int DBase::numResultsForSearch(QString text, int kind) const
{
    const QString where = searchKernel(kind);
    if (where.isNull())
        return 0;
    QSqlQuery q(d->db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table(kind) + QStringLiteral(" WHERE ") + where);
    q.bindValue(QStringLiteral(":t"), bindable(text));
    if (!execute(q) || !q.next()) {
        qWarning() << "DBase::numResultsForSearch: SELECT failed:" << q.lastError().text();
        qWarning() << q.lastQuery();
        return -1;
    }
    return q.value(0).toInt();
}
