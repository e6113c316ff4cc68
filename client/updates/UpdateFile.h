#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkReply;

// One update file on the local disk, checked against its expected MD5
// digest (16 raw bytes). Either it downloads a running reply into a new file
// of the update folder (UpdateFolder) and checks the finished file, or it
// only checks a file already on disk. A file that has not passed the check
// is never valid. Main thread only.
//
// A download ends in exactly one of: downloaded() (valid, file kept),
// failure() (file deleted) or abort() (file deleted, no signal).
class UpdateFile : public QObject
{
    Q_OBJECT
public:
    // Downloads the reply's body. A null reply, an http or https URL
    // missing, or a digest that is not 16 bytes refuses the download: the
    // reply is dropped and failure() follows on the next event-loop pass.
    UpdateFile(QNetworkReply* reply, QByteArray md5, QObject* parent = nullptr);
    // Checks the file at path; the file is left as it is.
    UpdateFile(QString path, QByteArray md5, QObject* parent = nullptr);
    ~UpdateFile() override;

    // The UpdateFile of a file on disk that matches md5, else null (the file
    // stays in either case).
    static UpdateFile* createWithExisting(QString path, QByteArray md5, QObject* parent = nullptr);
    // Whether a download of url checked against md5 may be requested at
    // all; logs why not.
    static bool acceptsDownload(const QUrl& url, const QByteArray& md5);

    // Whether the destructor deletes the file from disk.
    void setRemoveOnDestroy(bool remove);
    bool valid() const;
    // The bytes written so far.
    qint64 fileSize() const;
    // The reply being received (for its own progress), null once it ended.
    QNetworkReply* reply() const;
    // Ends a running transfer without a signal and deletes the file, which
    // is no longer valid.
    void abort();

    // The absolute path of the file; empty when a download could not make one.
    QString fileName;

signals:
    void downloaded();
    void progress();
    void failure();

private slots:
    void onFinished();
    void onReadyRead();

private:
    bool writeAvailable();
    void dropReply();
    void removeFile();
    void refuse();
    void giveUp(const QString& reason);

    QNetworkReply* m_reply = nullptr;
    QByteArray m_md5;
    bool m_valid = false;
    QFile* m_file = nullptr;
    bool m_removeOnDestroy = false;
    qint64 m_maxBytes = 0;
};
