#pragma once

#include "AuthenticationFunctor.h"

// Connects one network share for a scan; closes the connection when deleted.
class UNCAuthenticationFunctor : public AuthenticationFunctor
{
public:
    UNCAuthenticationFunctor(QString const& path, QString const& user, QString const& password);
    ~UNCAuthenticationFunctor() override;

    bool authenticate() const override;
    // The share and the user; the password is masked, as this goes to logs.
    QString details() const override;

private:
    QString path;
    QString user;
    QString password;
};
