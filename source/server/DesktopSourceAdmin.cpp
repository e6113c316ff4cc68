#include "DesktopSourceAdmin.h"

#include "Settings.h"

#include <QCoreApplication>

DesktopSourceAdmin::DesktopSourceAdmin(DesktopSource* source)
    : NamedNode(nullptr)
    , m_source(source)
{
}

DesktopSourceAdmin::~DesktopSourceAdmin() = default;

void DesktopSourceAdmin::shutdown()
{
    // The event loop ends on its next pass, after this call's answer has
    // left: a client that asked waits for that answer, not for its time-out.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void DesktopSourceAdmin::setDesignatedAsMaster(bool des)
{
    const Settings::Key key = Settings::SECTION_NETWORK + Settings::IS_MASTER;
    if (des == Settings::getValue<bool>(key))
        return;
    Settings::setValue<bool>(key, des);
    emit masterDesignated();
}

void DesktopSourceAdmin::addNodeInfo(QVariantMap& info) const
{
    const bool electMaster
        = Settings::getValue<bool>(Settings::SECTION_NETWORK + Settings::ELECT_MASTER);
    const bool roomsAreMasters
        = Settings::getValue<bool>(Settings::SECTION_GENERAL + Settings::ROOMS_ARE_MASTERS);
    info.insert(QStringLiteral("can-be-designated"), !electMaster && !roomsAreMasters);
    info.insert(QStringLiteral("min-client-version"), MIN_CLIENT_VERSION);
    info.insert(QStringLiteral("minimum-client-version"), MINIMUM_CLIENT_VERSION);
}
