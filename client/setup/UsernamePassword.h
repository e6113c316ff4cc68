#pragma once

#include <QString>

// Credentials for a network share: empty in all three fields means none.
struct UsernamePassword
{
    QString username;
    QString password;
    QString path; // the share path the credentials belong to

    bool isEmpty() const { return username.isEmpty() && password.isEmpty() && path.isEmpty(); }
    bool operator==(const UsernamePassword& other) const
    {
        return username == other.username && password == other.password && path == other.path;
    }
    bool operator!=(const UsernamePassword& other) const { return !(*this == other); }
};
