#pragma once

#include <QString>

// Connects whatever a library's files need before they are read (a network
// share) and describes it for the log.
class AuthenticationFunctor
{
public:
    virtual ~AuthenticationFunctor() = default;
    virtual bool authenticate() const = 0;
    virtual QString details() const = 0;
};
