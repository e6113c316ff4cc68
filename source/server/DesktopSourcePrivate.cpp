/*
 * Sets the desktop source up on top of ServerBase. init() stores the computer's name and the data
 * path in the settings and configures discovery before it starts the base; additionalInit() then
 * adds the administration object and an optional track file provider. When a tracer is heard,
 * logging is pointed at its host and the log opens with a description of this system.
 */
#include "DesktopSourcePrivate.h"

#include "Application.h"
#include "DesktopSourceAdmin.h"
#include "DiscoveryPart.h"
#include "JSONRPCServer.h"
#include "Logging.h"
#include "NetworkUtils.h"
#include "Platform.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

DesktopSource::DesktopSourcePrivate::DesktopSourcePrivate(const ServerParts& parts,
                                                          DesktopSource* owner)
    : ServerBase(parts, owner)
    , m_owner(owner)
{
}

DesktopSource::DesktopSourcePrivate::~DesktopSourcePrivate()
{
    // Freed with the server: a process that ends cleanly leaves nothing behind.
    delete m_admin;
}

bool DesktopSource::DesktopSourcePrivate::init()
{
    const QString name = computerName();
    // Without an application object the name still goes into the settings and the announcement.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->setProperty("name", name);
    Settings::setValue<QString>(Settings::SECTION_GENERAL + Settings::ROOM_NAME, name);
    // The libraries' files go there: on a fresh installation the folder
    // does not exist yet, and no library could be added.
    const QString dataPath = systemDataPath();
    if (!QDir().mkpath(dataPath))
        qWarning() << "DesktopSource: can't create the data folder:" << dataPath;
    // Stored even when the folder could not be made; the warning is the only sign of that.
    Settings::setValue<QString>(Settings::SECTION_DATABASE + Settings::PATH, dataPath);
    if (DiscoveryPart* d = discovery()) {
        d->setAdvertisementType(QStringLiteral("computerSource"));
        d->setAdvertisementName(tr("Orvane on %1").arg(name));
        d->setFlags(QStringList {QStringLiteral("source")});
    }
    // Last, so that settings and announcement are in place when the base starts; Discovery warns
    // about a type set once its advertiser exists.
    return ServerBase::init();
}

bool DesktopSource::DesktopSourcePrivate::shutdown()
{
    return ServerBase::shutdown();
}

bool DesktopSource::DesktopSourcePrivate::canBeMaster() const
{
    // Rooms that are masters rule this source out before the base's own conditions are asked.
    return !Settings::getValue<bool>(Settings::SECTION_GENERAL + Settings::ROOMS_ARE_MASTERS)
        && ServerBase::canBeMaster();
}

void DesktopSource::DesktopSourcePrivate::additionalInit()
{
    m_admin = new DesktopSourceAdmin(m_owner);
    rpcServer()->addCallable(m_admin);
    connect(m_admin, &DesktopSourceAdmin::masterDesignated, this,
            &DesktopSourcePrivate::onMasterDesignated);
    // The factory is optional: when it is unset, no provider is added.
    if (m_parts.trackFileProvider)
        addProvider(m_parts.trackFileProvider(sourceManager()));
}

void DesktopSource::DesktopSourcePrivate::onTracerChanged()
{
    DiscoveryPart* d = discovery();
    if (!d)
        return;
    // Before the lines below, so that they are logged with the tracer's host already set.
    logToHost(d->traceHost(), d->tracePort());
    const QHostAddress local = localAddressForHost(d->traceHost());
    qDebug() << "starting logging:" << d->advertisementName();
    qDebug() << "version=" << Application::version();
    qDebug() << "software version =" << Application::softwareVersion();
    qDebug() << "IP=" << local.toString() << "on" << hardwareAddressForLocal(local);
    qDebug() << Settings::dumpStorageInfo();
}

NamedNode* DesktopSource::DesktopSourcePrivate::admin() const
{
    // Null until additionalInit() has run.
    return m_admin;
}
