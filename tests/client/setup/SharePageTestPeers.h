#pragma once

#include "LibraryTestPeers.h"

#include <QPointer>
#include <QStringList>

// The peers of the music library page in a test: those of the library items,
// plus the questions, warnings and folder chooser answered as scripted and
// the calls sent to all rooms recorded (as node "rooms").
class SharePageTestPeers : public LibraryTestPeers
{
public:
    struct Question
    {
        QPointer<QWidget> parent;
        bool hadParent;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };

    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) override
    {
        questions << Question {parent, parent != nullptr, title, text, buttons, defaultButton};
        return questionAnswers.isEmpty() ? QMessageBox::Yes : questionAnswers.takeFirst();
    }
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        warnings << title + "|" + text;
    }
    QString existingDirectory(QWidget*, const QString& caption, const QString& folder) override
    {
        chooserCaptions << caption;
        chooserFolders << folder;
        return chooserAnswers.isEmpty() ? QString() : chooserAnswers.takeFirst();
    }
    void callOnAllRooms(Discovery*, const QString& method, const QVariantList& params) override
    {
        calls.append(RecordingNode::Call {"rooms", method, params, clock.elapsed()});
    }

    QList<Question> questions;
    QList<QMessageBox::StandardButton> questionAnswers;
    QStringList warnings;
    QStringList chooserCaptions;
    QStringList chooserFolders;
    QStringList chooserAnswers;
};
