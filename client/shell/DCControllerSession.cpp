// The library controller's master, replica, user, source mask and TuneIn
// serial.

#include "DCController.h"

#include "ActionManager.h"
#include "ArtistTracksController.h"
#include "ClientDb.h"
#include "DCViewController.h"
#include "Node.h"
#include "RadioTimeController.h"
#include "Room.h"
#include "UserSelectionManager.h"

#include <QAction>
#include <QDebug>
#include <QUuid>

namespace {

const QString TUNEIN_KEY = QStringLiteral("TuneIn");
const QString SERIAL_KEY = QStringLiteral("serial");

// A new serial: a UUID's 32 hexadecimal digits.
QString makeSerial()
{
    return QUuid::createUuid().toString().mid(1, 36).remove(QLatin1Char('-'));
}

// The answer as a 64-bit integer; false for anything that is not a whole
// number (an error text, a map, nothing).
bool readMask(const QVariant& answer, qint64* mask)
{
    switch (answer.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        *mask = answer.toLongLong();
        return true;
    case QMetaType::Double: {
        const double value = answer.toDouble();
        if (value != double(qint64(value)))
            return false;
        *mask = qint64(value);
        return true;
    }
    default:
        return false;
    }
}

}

void DCController::setDatabase(ClientDb* db)
{
    if (m_database)
        m_database->disconnect(this);
    m_database = db;
    if (db) {
        connect(db, &ClientDb::didInit, this, &DCController::onDbInit);
        db->setUser(m_userId);
        connect(db, &ClientDb::userChanged, this, &DCController::onUserChanged);
        m_userSelection->setDatabase(db);
    }
    m_room->setMaster(m_master, db);
    refreshSourceMask();
    refreshTuneInCredentials();
}

void DCController::setMaster(QSharedPointer<Node> node)
{
    emit disconnected();
    if (m_master)
        m_master->removeSubscriber(this);
    m_master = node;
    // An answer still on its way from the master before counts no more.
    ++m_maskRequest;
    m_room->setMaster(m_master, m_database);
    if (node) {
        node->addSubscriber(this);
        refreshSourceMask();
        refreshTuneInCredentials();
        emit connected();
    } else {
        m_userId = -1;
        setController(nullptr);
    }
}

void DCController::switchUser(int user)
{
    if (user == m_userId)
        return;
    m_userId = user;
    if (m_database) {
        m_database->setUser(user);
        m_selectedUserName = m_database->getUserName(user);
    }
    refreshSourceMask();

    if (m_viewController) {
        const QString id = m_viewController->viewStateId();
        if (id == QLatin1String("AlbumTracksController")) {
            showAlbums();
        } else if (id == QLatin1String("ArtistTracksController")) {
            if (auto* tracks = qobject_cast<ArtistTracksController*>(m_viewController))
                innerShowArtists(tracks->role());
        }
    }

    if (QAction* newPlaylist = ActionManager::instance()->get(QStringLiteral("newPlaylist")))
        newPlaylist->setEnabled(m_userId != 0);
    emit userChanged(user);
    refreshTuneInCredentials();
}

void DCController::onUserChanged(int id)
{
    if (id == m_userId)
        refreshSourceMask();
}

void DCController::onDbInit()
{
    showAlbums();
}

// --- source mask

void DCController::refreshSourceMask()
{
    if (!m_master)
        return;
    ++m_maskRequest;
    m_master->callWithCallback(QStringLiteral("sourceMaskForUser"), QVariantList {m_userId}, this,
                               "gotUserSourceMask", m_maskRequest);
}

// Read as 0, an answer that is no number would hide the whole library, and
// an answer for the user or master before would show the wrong one.
void DCController::gotUserSourceMask(QVariant request, QVariant mask)
{
    if (request.toInt() != m_maskRequest) {
        qDebug() << "DCController::gotUserSourceMask: dropping the answer of an earlier request";
        return;
    }
    qint64 value = 0;
    if (!readMask(mask, &value)) {
        qWarning() << "DCController::gotUserSourceMask: not a source mask, keeping the last one:"
                   << mask;
        return;
    }
    if (m_database)
        m_database->setSourceMask(value);
    emit sourceMaskChanged();
}

void DCController::sourcesChanged()
{
    refreshSourceMask();
}

// --- TuneIn

void DCController::refreshTuneInCredentials()
{
    if (!m_database || !m_master)
        return;
    RadioTimeController* tuneIn = RadioTimeController::instance();
    // No user (-1, after a master was lost) has no data: a serial made for
    // it would be stored on the master under a user that does not exist.
    if (m_userId > 0) {
        QVariantMap data = m_database->getDataForUser(m_userId, TUNEIN_KEY);
        const QString madeKey = m_master->id().toString() + QLatin1Char('/') + QString::number(m_userId);
        QString serial;
        if (data.contains(SERIAL_KEY)) {
            serial = data.value(SERIAL_KEY).toString();
            m_madeSerials.remove(madeKey);
        } else {
            // Until the replica brings the serial back, the one made before is
            // sent again: a new one would overwrite on the master the serial
            // that an account may have been linked to meanwhile.
            serial = m_madeSerials.value(madeKey);
            if (serial.isEmpty()) {
                serial = makeSerial();
                m_madeSerials.insert(madeKey, serial);
                data.insert(SERIAL_KEY, serial);
                m_master->call(QStringLiteral("setUserData"),
                               QVariantList {m_userId, TUNEIN_KEY, data});
            }
        }
        tuneIn->setSerial(serial);
    } else {
        tuneIn->clearSerial();
    }
    tuneIn->testSignedIn();
}
