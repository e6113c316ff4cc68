/*
 * Carries the firmware of one hardware revision, a kernel and a rootfs image, from an appcast item
 * or a saved record to the devices. The item or record sets the version and digests, download()
 * fetches the pair, and begin() tells the registered devices where to get it and starts polling
 * them until commit() or abort(). The complete flag means that an update is described, not that
 * its files are here; downloadsDone() tells that. Devices must be added after the version is
 * known, as addDevice() compares against it, and before begin(), which does nothing without them.
 */
#include "PEUpdate.h"

#include "AppcastUrl.h"
#include "UpdateFile.h"
#include "UpdateFolder.h"
#include "Updater.h"
#include "messaging/Node.h"
#include "messaging/NodeFactory.h"
#include "upnp/HTTPServer.h"
#include "util/NetworkUtils.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>

namespace {

const int PE_UPDATE_POLL_MS = 4000;
// The state at which a device may be sent commitUpdate; a negative state is a failure, and other
// values count as still at work.
const int PE_UPDATE_READY_STATE = 100;
const int PE_UPDATE_MD5_HEX_DIGITS = 32;

// The first child "enclosure" of item whose "id" is ident; null when none.
QDomElement findEnclosureWithId(const QDomElement& item, const QString& ident)
{
    for (QDomElement e = item.firstChildElement(QStringLiteral("enclosure")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("enclosure"))) {
        if (e.attribute(QStringLiteral("id")) == ident)
            return e;
    }
    return QDomElement();
}

// Whether an enclosure's "md5" is exactly 32 hexadecimal digits.
bool peUpdateIsHexDigest(const QString& text)
{
    // The check has to come before QByteArray::fromHex, which skips characters that are not
    // hexadecimal and would quietly give a shorter digest. 32 digits make the 16 bytes of an MD5.
    if (text.size() != PE_UPDATE_MD5_HEX_DIGITS)
        return false;
    for (const QChar c : text) {
        // ASCII digits only: other scripts' digits are no hexadecimal.
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
              || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

// A decimal "size" attribute; 0 when absent or not a number.
int peUpdateEnclosureSize(const QDomElement& enclosure)
{
    if (!enclosure.hasAttribute(QStringLiteral("size")))
        return 0;
    bool ok = false;
    // Text such as "12 MB" or a number beyond the range of int fails the conversion and counts as
    // 0.
    const int size = enclosure.attribute(QStringLiteral("size")).toInt(&ok);
    return ok ? size : 0;
}

// Whether path names a file directly inside the update folder.
bool peUpdateIsInUpdateFolder(const QString& path)
{
    const QString folder = UpdateFolder::path();
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo info(path);
    // A link inside the folder would pass the parent check below while its content lies elsewhere,
    // so links are refused.
    if (!info.isAbsolute() || info.fileName().isEmpty() || info.isSymLink())
        return false;
    // Both sides are made canonical, so links and ".." in the directory part cannot fake a match.
    // A file in a subfolder has another parent and is refused; a directory that does not exist
    // gives an empty path and fails too.
    const QString parent = QDir(info.absolutePath()).canonicalPath();
    return !parent.isEmpty() && parent == QDir(folder).canonicalPath();
}

// Saves and restores the version of a stream a record is read or written on.
class PEUpdateStreamVersion
{
public:
    // Guards may nest on one stream: initFromDataStream() puts back the version pinned by
    // createFromDataStream(), whose own guard then puts back the caller's.
    explicit PEUpdateStreamVersion(QDataStream& stream)
        : m_stream(stream)
        , m_saved(stream.version())
    {
        m_stream.setVersion(PEUpdate::RECORD_STREAM_VERSION);
    }
    ~PEUpdateStreamVersion() { m_stream.setVersion(m_saved); }

private:
    QDataStream& m_stream;
    int m_saved;
};

}

// Writing and reading must use the same number whatever Qt the program is built with; another
// value could make records already saved unreadable.
const int PEUpdate::RECORD_STREAM_VERSION = QDataStream::Qt_4_8;

PEUpdate::PEUpdate(QString hardwareRevision)
    : hardwareRevision(hardwareRevision)
{
    pollTimer.setInterval(PE_UPDATE_POLL_MS);
    connect(&pollTimer, &QTimer::timeout, this, &PEUpdate::pollDeviceStatus);
}

PEUpdate::~PEUpdate()
{
    // Devices that were told to begin get abortUpdate before the object that polls them goes away.
    if (applying) {
        qWarning() << "update destroyed during update process, aborting";
        abort();
    }
}

// Both enclosures are checked before a member is touched, so a false return leaves an earlier
// update and its files as they were.
bool PEUpdate::initWithAppcastItem(QUrl feedUrl, QDomElement item)
{
    const QDomElement rootfs = findEnclosureWithId(item, QStringLiteral("rootfs"));
    const QDomElement kernel = findEnclosureWithId(item, QStringLiteral("kernel"));
    if (rootfs.isNull() || kernel.isNull()) {
        qWarning() << "malformed update at line:" << item.lineNumber() << "of appcast"
                   << feedUrl.toString() << "missing rootfs/kernel enclosure";
        return false;
    }
    // Firmware whose digest cannot be checked is never fetched nor offered.
    for (const QDomElement& e : {rootfs, kernel}) {
        if (!peUpdateIsHexDigest(e.attribute(QStringLiteral("md5")))) {
            qWarning() << "malformed update at line:" << item.lineNumber() << "of appcast"
                       << feedUrl.toString() << "md5 of" << e.attribute(QStringLiteral("id"))
                       << "is not 32 hexadecimal digits";
            return false;
        }
    }

    const QString newVersion = rootfs.attribute(QStringLiteral("version"));
    const QByteArray newKernelMD5
        = QByteArray::fromHex(kernel.attribute(QStringLiteral("md5")).toLatin1());
    const QByteArray newRootfsMD5
        = QByteArray::fromHex(rootfs.attribute(QStringLiteral("md5")).toLatin1());
    // The URLs and the size are taken over even when the update proves to be the same one below;
    // files already fetched stay in use.
    kernelUrl = appcastEnclosureUrl(feedUrl, kernel.attribute(QStringLiteral("url")));
    rootfsUrl = appcastEnclosureUrl(feedUrl, rootfs.attribute(QStringLiteral("url")));
    totalSize = peUpdateEnclosureSize(rootfs) + peUpdateEnclosureSize(kernel);

    if (complete) {
        // The digests count as well as the version: images issued again under the same version
        // number replace the old ones.
        if (newVersion == version && newKernelMD5 == kernelMD5 && newRootfsMD5 == rootfsMD5) {
            qDebug() << "initWithAppcastItem: same as existing update, won't replace";
            return true;
        }
        for (UpdateFile* file : {kernelFile, rootfsFile}) {
            if (file) {
                // A finished or restored pair may be set to stay on disk, so removal is switched
                // on before the superseded files are deleted.
                file->setRemoveOnDestroy(true);
                delete file;
            }
        }
        kernelFile = nullptr;
        rootfsFile = nullptr;
    }
    version = newVersion;
    kernelMD5 = newKernelMD5;
    rootfsMD5 = newRootfsMD5;
    complete = true;
    return true;
}

void PEUpdate::download()
{
    // The file pointers double as the mark of a started download. They are also set after a
    // restore from a record, so a restored pair is not fetched again.
    if (kernelFile || rootfsFile) {
        qWarning() << "download already started for" << hardwareRevision;
        return;
    }
    if (!complete) {
        qWarning() << "download: no update described for" << hardwareRevision;
        return;
    }
    rootfsFile = Updater::instance()->downloadFile(rootfsUrl, rootfsMD5, this);
    kernelFile = Updater::instance()->downloadFile(kernelUrl, kernelMD5, this);
    for (UpdateFile* file : {rootfsFile, kernelFile}) {
        // Until both files are valid, each is removed with its object, so half a pair is not left
        // behind; onDownloaded() lifts this.
        file->setRemoveOnDestroy(true);
        connect(file, &UpdateFile::downloaded, this, &PEUpdate::onDownloaded);
        connect(file, &UpdateFile::failure, this, &PEUpdate::onDownloadFailure);
        connect(file, &UpdateFile::progress, this, &PEUpdate::downloadProgress);
    }
}

void PEUpdate::cancelDownload()
{
    // A pair that is wholly valid is not downloading, so cancelling leaves finished files alone.
    if (!isDownloading())
        return;
    delete rootfsFile;
    delete kernelFile;
    rootfsFile = nullptr;
    kernelFile = nullptr;
}

bool PEUpdate::isDownloading() const
{
    // One valid file beside one still under way counts as downloading; no files at all, or two
    // valid ones, do not.
    return (kernelFile && !kernelFile->valid()) || (rootfsFile && !rootfsFile->valid());
}

bool PEUpdate::downloadsDone() const
{
    return kernelFile && rootfsFile && kernelFile->valid() && rootfsFile->valid();
}

int PEUpdate::downloadedBytes() const
{
    qint64 bytes = 0;
    for (const UpdateFile* file : {kernelFile, rootfsFile}) {
        if (file)
            bytes += file->fileSize();
    }
    return int(bytes);
}

QString PEUpdate::localPathForFile(QString ident)
{
    if (ident == QLatin1String("kernel")) {
        if (kernelFile && kernelFile->valid())
            return kernelFile->fileName;
        qWarning() << "localPathForFile: kernel file missing/invalid";
        return QString();
    }
    if (ident == QLatin1String("rootfs")) {
        if (rootfsFile && rootfsFile->valid())
            return rootfsFile->fileName;
        qWarning() << "localPathForFile: rootfs file missing/invalid";
        return QString();
    }
    qWarning() << "Update::localPathForFile: unknown ident" << ident;
    return QString();
}

void PEUpdate::addDevice(QSharedPointer<Node> node)
{
    // Adding a device again sets its state back to 0.
    if (node && Updater::compareVersions(node->softwareVersion(), version))
        devices.insert(node->id(), 0);
}

void PEUpdate::begin(HTTPServer* server)
{
    if (devices.isEmpty()) {
        qWarning() << "Update::begin for" << hardwareRevision << ", but no devices are registered";
        return;
    }
    const QList<QUuid> ids = devices.keys();
    for (const QUuid& id : ids)
        beginUpdateNode(server, id);
    // From here the destructor aborts the update. The first poll comes one interval, 4 seconds,
    // after the start.
    applying = true;
    pollTimer.start();
}

void PEUpdate::beginUpdateNode(HTTPServer* server, QUuid id)
{
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
    if (!node) {
        qWarning() << "beginUpdateNode: unknown device" << id.toString();
        return;
    }
    // Only checked files are ever handed to a device.
    if (!downloadsDone()) {
        qWarning() << "beginUpdateNode: firmware files not downloaded and verified for"
                   << hardwareRevision;
        return;
    }
    const QString segment = appcastPathSegment(hardwareRevision);
    if (segment.isEmpty())
        return;
    // The address is worked out for each node, as a computer with several network interfaces has
    // several addresses and the device needs one that it can reach.
    const QHostAddress local = localAddressForHost(node->address());
    if (local.isNull()) {
        qWarning() << "unable to determine local address for node on" << node->address();
        return;
    }
    const QUrl base(QStringLiteral("http://%1:%2").arg(local.toString()).arg(server->port()));
    // The encoded segment holds no bare ":" that could be read as a scheme. Revision "r1" gives
    // the paths /r1/kernel and /r1/rootfs on the server.
    const QUrl kernel = base.resolved(QUrl(segment + QStringLiteral("/kernel")));
    const QUrl rootfs = base.resolved(QUrl(segment + QStringLiteral("/rootfs")));
    // The arguments go by position: the version, then URL, size and hex digest of the rootfs, then
    // the same three for the kernel.
    node->call(QStringLiteral("beginUpdate"),
               QVariantList {version, rootfs.toString(), qint32(rootfsFile->fileSize()),
                             rootfsMD5.toHex(), kernel.toString(), qint32(kernelFile->fileSize()),
                             kernelMD5.toHex()});
}

bool PEUpdate::readyToCommit()
{
    if (devices.isEmpty())
        return false;
    // Failed devices do not hold up the others: states 100 and -1 are ready, 100 and 40 are not.
    // commit() then passes over the failed ones.
    for (const UpdateState state : qAsConst(devices)) {
        if (state != PE_UPDATE_READY_STATE && state >= 0)
            return false;
    }
    return true;
}

void PEUpdate::commit()
{
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        if (it.value() != PE_UPDATE_READY_STATE) {
            qWarning() << "commit"
                       << "PEUpdate::commit: node not in correct state";
            continue;
        }
        if (const QSharedPointer<Node> node = NodeFactory::instance()->getNode(it.key()))
            node->call(QStringLiteral("commitUpdate"), QVariantList());
    }
    // The devices stay in the map after a commit, unlike after abort().
    applying = false;
    pollTimer.stop();
}

void PEUpdate::abort()
{
    for (auto it = devices.cbegin(); it != devices.cend(); ++it) {
        if (const QSharedPointer<Node> node = NodeFactory::instance()->getNode(it.key()))
            node->call(QStringLiteral("abortUpdate"), QVariantList());
    }
    applying = false;
    // With the map empty, the next tick of the poll timer finds no devices and stops the timer.
    devices.clear();
}

void PEUpdate::writeToDataStream(QDataStream& stream)
{
    PEUpdateStreamVersion pinned(stream);
    if (!complete || !downloadsDone()) {
        // An update without its verified files is written as a single false, which
        // createFromDataStream() reads as no update.
        stream << false;
        return;
    }
    // The order is the record's format: createFromDataStream() reads the flag and the revision,
    // initFromDataStream() the other five fields in this same order.
    stream << true << hardwareRevision << version << kernelMD5 << rootfsMD5 << kernelFile->fileName
           << rootfsFile->fileName;
}

// Returns null for an unfinished or unreadable record; otherwise the caller gets a new object
// without a parent.
PEUpdate* PEUpdate::createFromDataStream(QDataStream& stream)
{
    PEUpdateStreamVersion pinned(stream);
    bool isComplete = false;
    stream >> isComplete;
    if (stream.status() != QDataStream::Ok || !isComplete)
        return nullptr;
    QString revision;
    stream >> revision;
    if (stream.status() != QDataStream::Ok)
        return nullptr;
    auto* update = new PEUpdate(revision);
    if (!update->initFromDataStream(stream)) {
        delete update;
        return nullptr;
    }
    return update;
}

bool PEUpdate::initFromDataStream(QDataStream& stream)
{
    PEUpdateStreamVersion pinned(stream);
    QString kernelPath;
    QString rootfsPath;
    stream >> version >> kernelMD5 >> rootfsMD5 >> kernelPath >> rootfsPath;
    // Qt reads long strings and arrays in steps, so a length past the end
    // fails here without claiming the memory it names.
    if (stream.status() != QDataStream::Ok) {
        qWarning() << "failed to init PEUpdate from archived: the record is cut short or damaged";
        return false;
    }
    // A record only ever names our own downloads; anything else is left
    // where it is.
    if (!peUpdateIsInUpdateFolder(kernelPath) || !peUpdateIsInUpdateFolder(rootfsPath)) {
        qWarning() << "failed to init PEUpdate from archived: files outside the update folder"
                   << kernelPath << rootfsPath;
        return false;
    }
    kernelFile = UpdateFile::createWithExisting(kernelPath, kernelMD5, this);
    rootfsFile = UpdateFile::createWithExisting(rootfsPath, rootfsMD5, this);
    // Either file missing fails the whole restore, as a device is sent both.
    if (kernelFile && rootfsFile) {
        complete = true;
        qDebug() << "restored firmware update from" << rootfsPath;
        return true;
    }
    qWarning() << "failed to init PEUpdate from archived";
    delete kernelFile;
    delete rootfsFile;
    kernelFile = nullptr;
    rootfsFile = nullptr;
    // Both paths were found to lie in the update folder above, so this removes nothing outside it.
    // The file that was still good goes too.
    QFile::remove(kernelPath);
    QFile::remove(rootfsPath);
    return false;
}

void PEUpdate::onDownloaded()
{
    // Called once for each file; the first call finds the other file unfinished and returns, so
    // downloaded() is emitted for the pair.
    if (!downloadsDone())
        return;
    kernelFile->setRemoveOnDestroy(false);
    rootfsFile->setRemoveOnDestroy(false);
    emit downloaded();
}

void PEUpdate::onDownloadFailure()
{
    // Both pointers are kept after a failure, so download() refuses to start again until they have
    // been cleared.
    for (UpdateFile* file : {kernelFile, rootfsFile}) {
        if (file) {
            // One failure ends the pair: the other file's end is not reported again.
            disconnect(file, nullptr, this, nullptr);
            file->abort();
        }
    }
    emit failure();
}

void PEUpdate::pollDeviceStatus()
{
    if (devices.isEmpty()) {
        qWarning() << "pollDeviceStatus: devices empty, stopping";
        pollTimer.stop();
        return;
    }
    // The loop goes over a copy of the ids because devices that are gone are removed from the map
    // on the way.
    const QList<QUuid> ids = devices.keys();
    for (const QUuid& id : ids) {
        const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
        if (!node) {
            qWarning() << "PEUpdate::pollDeviceStatus: remove missing device:" << id.toString();
            devices.remove(id);
            continue;
        }
        // The slot is given by name, so renaming onGotUpdateStatus must change this string too.
        // The id travels along as text and comes back as userData.
        node->callWithCallback(QStringLiteral("updateStatus"), QVariantList(), this,
                               "onGotUpdateStatus", id.toString());
    }
}

void PEUpdate::onGotUpdateStatus(QVariant userData, QVariant v)
{
    const QUuid id(userData.toString());
    const QSharedPointer<Node> node = NodeFactory::instance()->getNode(id);
    if (!node)
        return;
    // A late answer for a device that has left the update (after an abort)
    // does not bring it back.
    if (!devices.contains(id))
        return;
    const QVariantList answer = v.toList();
    // An answer is a list of the state and a text; anything shorter or of another type leaves the
    // last known state in place.
    if (v.type() != QVariant::List || answer.size() < 2)
        return;
    const UpdateState previous = devices.value(id);
    const UpdateState state = answer.at(0).toInt();
    devices.insert(id, state);
    // A failure is logged when the state changes: going from 0 to -3 is reported, a further -3 at
    // the next poll is not.
    if (state != previous && state < 0) {
        qWarning() << "got failure status from device:" << node->name() << state
                   << answer.at(1).toString();
    }
}
