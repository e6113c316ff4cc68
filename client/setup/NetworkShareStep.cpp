/*
 * Gets the credentials for a network share, trying the cheapest way first: shares that connected
 * earlier, then the user's stored data, then a prompt. Only prompted credentials are tested with a
 * connection; its outcome comes to makeNetConnectionComplete, which remembers the share or offers
 * another try through the retry signal. Shares are compared by their upper-case path throughout.
 */
#include "NetworkShareStep.h"

#include "CredentialWriter.h"
#include "DBase.h"
#include "Platform.h"
#include "ShellPieces.h"
#include "ToplevelDialog.h"
#include "ui_UsernamePassword.h"

#include <QDebug>
#include <QLineEdit>

#include <memory>

namespace {

NetworkShareStep::NetConnector& installedNetConnector()
{
    // Created on first use; while it is empty, credentialsFor calls the platform's
    // makeNetConnection.
    static NetworkShareStep::NetConnector connector;
    return connector;
}

} // namespace

NetworkShareStep::NetworkShareStep(QWidget* page)
    : QObject(page)
    , page(page)
{
}

bool NetworkShareStep::isSharePath(const QString& folder)
{
    // The literal is two backslashes: \\NAS\Music matches, C:\Music and //NAS/Music do not.
    return folder.startsWith(QLatin1String("\\\\"));
}

void NetworkShareStep::setNetConnector(const NetConnector& connector)
{
    installedNetConnector() = connector;
}

bool NetworkShareStep::credentialsFor(
    const QString& folder, DBase* db, int userId, UsernamePassword* credentials)
{
    // Upper case makes \\Nas\Music and \\NAS\music one share, both in the list and as a key in the
    // stored data.
    const QString path = folder.toUpper();
    *credentials = UsernamePassword();
    if (shares.contains(path))
        return true;

    if (db) {
        const QVariantMap stored
            = db->getDataForUser(userId, QLatin1String(CredentialWriter::USERDATA_KEY));
        if (stored.contains(path)) {
            const QVariantMap entry = stored.value(path).toMap();
            credentials->username = entry.value(QStringLiteral("username")).toString();
            credentials->password = entry.value(QStringLiteral("password")).toString();
            credentials->path = entry.value(QStringLiteral("path")).toString();
        }
    }
    // Stored credentials are returned without a test. An entry that counts as empty leads to the
    // prompt, like a missing one.
    if (!credentials->isEmpty())
        return true;

    if (!prompt(path, credentials))
        return false;

    // Without a database the writer stores nothing.
    auto* writer = new CredentialWriter(db, userId, *credentials);
    // Both targets are named for the outcome: this object for the list and the retry question, the
    // writer for storing the credentials.
    const QList<ConnectionTarget> targets {
        ConnectionTarget(this, SLOT(makeNetConnectionComplete(const QString&, bool))),
        ConnectionTarget(writer, SLOT(write(const QString&, bool)))};
    const NetConnector& connector = installedNetConnector();
    const bool started = connector
        ? connector(path, credentials->username, credentials->password, targets, false)
        : makeNetConnection(path, credentials->username, credentials->password, targets, false);
    // A test that did not start is reported by hand through the slot that also takes finished
    // tests, so the user gets the same question. retry can then be emitted before this function
    // returns.
    if (!started) {
        qWarning() << "ShareMusicDialog::onAdd: failed to start net connection";
        delete writer;
        makeNetConnectionComplete(path, false);
    }
    // True says that credentials were entered, not that the share accepted them.
    return true;
}

ToplevelDialog* NetworkShareStep::createPrompt(
    QWidget* parent, const QString& path, const UsernamePassword& credentials)
{
    auto* dialog = new ToplevelDialog(parent);
    auto* content = new QWidget;
    // Only a struct of pointers, so it may end with this function; the widgets live on in the
    // content, where prompt finds the edits by object name.
    Ui_UsernamePassword form;
    form.setupUi(content);
    dialog->setCentralWidget(content);
    connect(form.ok, &QPushButton::clicked, dialog, &ToplevelDialog::accept);
    connect(form.cancel, &QPushButton::clicked, dialog, &ToplevelDialog::reject);
    // The path is text in a rich-text title: escaped, so a share name can't
    // turn into markup.
    form.title->setText(
        tr("<center><h2>Please enter your username and password</h2></center><br/><br/>Please "
           "enter your username and password for the shared network folder:<br/>%1<br/><br/>")
            .arg(path.toHtmlEscaped()));
    form.username->setText(credentials.username);
    form.password->setText(credentials.password);
    return dialog;
}

bool NetworkShareStep::prompt(const QString& path, UsernamePassword* credentials)
{
    const std::unique_ptr<ToplevelDialog> dialog(createPrompt(page, path, *credentials));
    // Accepting ends exec with 1; any other result leaves the caller's credentials unchanged.
    if (dialog->exec() != 1)
        return false;
    credentials->username = dialog->findChild<QLineEdit*>(QStringLiteral("username"))->text();
    credentials->password = dialog->findChild<QLineEdit*>(QStringLiteral("password"))->text();
    credentials->path = path;
    // A blank user name is replaced by what userName() returns, while a blank password is kept.
    if (credentials->username.isEmpty())
        credentials->username = userName();
    return true;
}

void NetworkShareStep::makeNetConnectionComplete(const QString& path, bool success)
{
    qDebug() << "ShareMusicDialog::makeNetConnectionComplete:" << path << success;
    if (success) {
        qDebug() << "ShareMusicDialog::makeNetConnectionComplete: connection succeeded for:" << path;
        shares << path;
        // The connection served only as a test. With the share in the list, later calls for it
        // return at once with empty credentials.
        closeNetConnection(path, true);
        return;
    }
    qWarning() << "ShareMusicDialog::makeNetConnectionComplete: connection failed for:" << path;
    const QMessageBox::StandardButton answer = ShellPieces::instance()->plainTextBox(
        QMessageBox::Warning, page, tr("Credentials Failed!"),
        tr("We were unable to access the path %1 with your username/password").arg(path),
        QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::NoButton);
    // Any answer but Cancel counts as a wish to retry.
    if (answer != QMessageBox::Cancel)
        emit retry();
    else
        qDebug() << "ShareMusicDialog::makeNetConnectionComplete: no retry to connect to:" << path;
}
