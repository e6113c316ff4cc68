/*
 * Gives user forms their picture chooser, PNG encoder and removal question. The dialogs go through
 * ShellPieces, whose instance must be set before they are used.
 */
#include "UserForms.h"

#include "ShellPieces.h"

#include <QBuffer>
#include <QDir>
#include <QObject>

QImage UserForms::choosePicture(QWidget* parent)
{
    const QString path = ShellPieces::instance()->openFileName(
        parent, QObject::tr("Open File"), QDir::currentPath(),
        QObject::tr("Image Files (*.png *.jpg *.jpeg)"));
    if (path.isEmpty())
        return QImage();
    const QImage picture(path);
    if (picture.isNull()) {
        ShellPieces::instance()->plainTextBox(QMessageBox::Warning, parent,
                                              QObject::tr("Avatar Selection"),
                                              QObject::tr("Cannot load %1.").arg(path),
                                              QMessageBox::Ok, QMessageBox::NoButton);
    }
    return picture;
}

QByteArray UserForms::encodePng(const QPixmap& picture)
{
    QByteArray png;
    // The buffer writes straight into png. A null picture cannot be saved and leaves the result
    // empty.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.toImage().save(&buffer, "PNG");
    return png;
}

UserModel::RemovalQuestion UserForms::removalQuestion()
{
    // Captures nothing, so it can be kept and called at any later time. Only Yes returns true;
    // closing the box counts as a refusal.
    return [](const QString& title, const QString& text) {
        return ShellPieces::instance()->plainTextBox(QMessageBox::Question, nullptr, title, text,
                                                     QMessageBox::Yes | QMessageBox::No,
                                                     QMessageBox::NoButton)
            == QMessageBox::Yes;
    };
}
