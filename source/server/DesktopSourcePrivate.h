/*
 * Ties ServerBase to the desktop source: the overrides supply its setup, its administration object
 * and its say on mastership.
 */
#pragma once

#include "DesktopSource.h"
#include "ServerBase.h"

class DesktopSourceAdmin;

class DesktopSource::DesktopSourcePrivate : public ServerBase
{
    Q_OBJECT
public:
    DesktopSourcePrivate(const ServerParts& parts, DesktopSource* owner);
    ~DesktopSourcePrivate() override;

    virtual bool init();
    virtual bool shutdown();

    DesktopSourceAdmin* adminObject() const { return m_admin; }

protected:
    bool canBeMaster() const override;
    void additionalInit() override;
    NamedNode* admin() const override;

private slots:
    void onTracerChanged() override;

private:
    DesktopSource* m_owner;
    /* Owned here and deleted in the destructor; null until additionalInit() creates it. */
    DesktopSourceAdmin* m_admin = nullptr;
};
