#pragma once

#include "UserModel.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>

class QWidget;

// What the two user forms (the wizard's users page and the users dialog)
// share: picking a picture for an avatar, storing one, and asking before a
// user is removed.
class UserForms
{
public:
    // A picture chosen in a file dialog over parent; null when cancelled,
    // or when the file is no picture (the user is told so).
    static QImage choosePicture(QWidget* parent);
    // The picture as the master stores avatars: PNG bytes.
    static QByteArray encodePng(const QPixmap& picture);
    // Asks whether to remove a user, the names (from the master) shown as
    // plain text.
    static UserModel::RemovalQuestion removalQuestion();
};
