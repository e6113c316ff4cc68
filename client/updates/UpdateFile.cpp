#include "UpdateFile.h"

#include "UpdateFolder.h"
#include "util/Settings.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QTimer>

namespace {

const int MD5_SIZE = 16;
// Bytes taken from the reply, and read back for the digest, at a time.
const qint64 BLOCK_SIZE = 1024 * 1024;

// The MD5 digest of the file at path, read in blocks; empty when it cannot
// be read whole.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray block(int(BLOCK_SIZE), Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(block.data(), BLOCK_SIZE);
        if (got < 0)
            return QByteArray();
        if (got == 0)
            break;
        hash.addData(block.constData(), int(got));
    }
    return hash.result();
}

}

UpdateFile::UpdateFile(QNetworkReply* reply, QByteArray md5, QObject* parent)
    : QObject(parent)
    , m_reply(reply)
    , m_md5(md5)
    , m_file(new QFile(this))
    , m_maxBytes(Settings::getValue<qint64>(Settings::SECTION_DESKTOP + Settings::UPDATE_MAX_BYTES))
{
    if (!m_reply || !acceptsDownload(m_reply->url(), m_md5)) {
        refuse();
        return;
    }
    connect(m_reply, &QNetworkReply::finished, this, &UpdateFile::onFinished);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateFile::onReadyRead);
    // Whatever the reply holds waits in memory until it is written out.
    m_reply->setReadBufferSize(BLOCK_SIZE);
    fileName = UpdateFolder::createFile(m_reply->url(), m_file);
    // Without a file of ours there is nothing the check could vouch for.
    if (fileName.isEmpty())
        refuse();
}

UpdateFile::UpdateFile(QString path, QByteArray md5, QObject* parent)
    : QObject(parent)
    , fileName(path)
    , m_md5(md5)
    , m_file(new QFile(path, this))
{
    // An empty or short expected digest never matches.
    m_valid = m_md5.size() == MD5_SIZE && digestOf(path) == m_md5;
}

UpdateFile::~UpdateFile()
{
    m_file->close();
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->deleteLater();
    }
    if (m_removeOnDestroy)
        removeFile();
}

UpdateFile* UpdateFile::createWithExisting(QString path, QByteArray md5, QObject* parent)
{
    if (!QFileInfo::exists(path))
        return nullptr;
    auto* file = new UpdateFile(path, md5, parent);
    if (file->valid())
        return file;
    delete file;
    return nullptr;
}

bool UpdateFile::acceptsDownload(const QUrl& url, const QByteArray& md5)
{
    // Anything else could read a local file or reach another kind of server.
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning() << "update download refused: not an http or https URL:"
                   << url.toDisplayString(QUrl::RemoveUserInfo);
        return false;
    }
    // An update is never taken unchecked.
    if (md5.size() != MD5_SIZE) {
        qWarning() << "update download refused: the expected MD5 digest has" << md5.size()
                   << "bytes, not" << MD5_SIZE;
        return false;
    }
    return true;
}

void UpdateFile::setRemoveOnDestroy(bool remove)
{
    m_removeOnDestroy = remove;
}

bool UpdateFile::valid() const
{
    return m_valid;
}

qint64 UpdateFile::fileSize() const
{
    if (fileName.isEmpty())
        return 0;
    return m_file->isOpen() ? m_file->size() : QFileInfo(fileName).size();
}

QNetworkReply* UpdateFile::reply() const
{
    return m_reply;
}

void UpdateFile::abort()
{
    // The file is gone: nothing may take it for checked any more.
    m_valid = false;
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        dropReply();
    }
    removeFile();
}

void UpdateFile::onReadyRead()
{
    if (writeAvailable())
        emit progress();
}

void UpdateFile::onFinished()
{
    if (!writeAvailable())
        return;
    QNetworkReply* reply = m_reply;
    dropReply();
    m_file->close();
    if (reply->error() != QNetworkReply::NoError) {
        giveUp(reply->errorString());
        return;
    }
    // A connection closed mid-body can end the reply without an error when
    // the close comes in with the last bytes read: the length it announced
    // tells.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply->rawHeader("Content-Encoding");
    const qint64 received = fileSize();
    if (announced.isValid() && (encoding.isEmpty() || encoding == "identity")
        && received != announced.toLongLong()) {
        giveUp(QStringLiteral("ended after %1 of %2 bytes").arg(received).arg(announced.toLongLong()));
        return;
    }
    const QByteArray digest = digestOf(fileName);
    if (digest != m_md5) {
        qWarning() << "MD5 verification failed. Should be " << m_md5.toHex();
        qWarning() << "but got" << digest.toHex();
        removeFile();
        emit failure();
        return;
    }
    m_valid = true;
    emit downloaded();
}

// Moves what the reply holds into the file; false (after failure()) when
// the file cannot take it or the download passes its limit.
bool UpdateFile::writeAvailable()
{
    while (m_reply->bytesAvailable() > 0) {
        if (m_file->size() + m_reply->bytesAvailable() > m_maxBytes) {
            giveUp(QStringLiteral("larger than %1 bytes").arg(m_maxBytes));
            return false;
        }
        const QByteArray block = m_reply->read(BLOCK_SIZE);
        if (m_file->write(block) != block.size() || !m_file->flush()) {
            giveUp(QStringLiteral("cannot write %1: %2").arg(fileName, m_file->errorString()));
            return false;
        }
    }
    return true;
}

void UpdateFile::dropReply()
{
    m_reply->deleteLater();
    m_reply = nullptr;
}

void UpdateFile::removeFile()
{
    m_file->close();
    if (!fileName.isEmpty())
        QFile::remove(fileName);
}

// A download that never starts: no file, the reply ended unread, and
// failure() once the caller has had the chance to connect to it.
void UpdateFile::refuse()
{
    abort();
    fileName.clear();
    QTimer::singleShot(0, this, &UpdateFile::failure);
}

void UpdateFile::giveUp(const QString& reason)
{
    qWarning() << "failed to download update " << reason;
    abort();
    emit failure();
}
