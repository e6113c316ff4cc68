#pragma once

#include "ConnectionTarget.h"
#include "UsernamePassword.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class DBase;
class QWidget;
class ToplevelDialog;

// The network-share branch of the music library sharing page's add flow: a
// folder given as \\server\share needs credentials with which the desktop
// source reaches it. Looks up credentials remembered for the share, asks for
// them, tests them through the platform's network connection and keeps the
// ones that worked. Lives as long as the page.
class NetworkShareStep : public QObject
{
    Q_OBJECT
public:
    // Starts a test connection; false when it could not be started.
    using NetConnector = std::function<bool(const QString& share, const QString& user,
        const QString& password, const QList<ConnectionTarget>& targets, bool flag)>;

    explicit NetworkShareStep(QWidget* page);

    static bool isSharePath(const QString& folder);

    // The credentials for the share `folder` (empty when the share connected
    // earlier in the page's life); false when the user cancelled the prompt
    // and nothing is to be added. Without a database nothing is read or
    // stored and the prompt is shown.
    bool credentialsFor(const QString& folder, DBase* db, int userId, UsernamePassword* credentials);

    QStringList connectedShares() const { return shares; }

    // The credentials prompt for the share `path` over `parent`, its edits
    // holding `credentials`: a dialog whose content has the line edits
    // "username" and "password" and the buttons "ok" (accepts) and
    // "cancel" (rejects). Owned by the caller.
    static ToplevelDialog* createPrompt(
        QWidget* parent, const QString& path, const UsernamePassword& credentials);

    // The platform's makeNetConnection unless a test replaces it (an empty
    // function restores it).
    static void setNetConnector(const NetConnector& connector);

public slots:
    // The outcome of a test connection (also reached directly when the
    // attempt could not be started).
    void makeNetConnectionComplete(const QString& path, bool success);

signals:
    // The user asked to try again after a failed connection: the page runs
    // its add flow once more.
    void retry();

private:
    bool prompt(const QString& path, UsernamePassword* credentials);

    QWidget* page;
    QStringList shares;
};
