#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSharedPointer>
#include <QVariant>

class Node;

// The master's music libraries, one row each sorted by name, with a check
// box per library telling whether one user sees it: checked is shown,
// unchecked is hidden from that user. Ticking a box stores the choice on the
// master at once.
class UserSourceModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // libraries: the master's maps, of which "id" and "name" are read; kept
    // as given, each gaining a bool "hidden".
    UserSourceModel(QSharedPointer<Node> master, const QList<QVariant>& libraries,
                    QObject* parent = nullptr);

    // The user whose libraries are shown; asks the master which of them
    // that user does not see. Ids below 1 (no user, the uncommitted new
    // user) are no users of the master: nothing is asked.
    void setUser(int userId);
    int user() const { return m_userId; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Only the check state is taken; unchecked hides the library from the
    // user on the master.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

public slots:
    // The answer to "hiddenSourcesForUser" for that user; an answer about
    // another user than the one now shown is dropped.
    void gotHiddenSources(QVariant user, QVariant hiddenList);

private:
    int m_userId = -1;
    QSharedPointer<Node> m_master;
    QList<QVariant> m_libraries;
};
