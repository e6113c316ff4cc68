#pragma once

#include <QString>

// A system user's account with a streaming service, as kept in the user's
// data on the master: the user name and password as typed (the firmware
// and other clients read them in this form) and a flag this client always
// writes false. The default record is empty.
struct StreamingUserData
{
    QString username;
    QString password;
    bool credentialsValid = false;
};
