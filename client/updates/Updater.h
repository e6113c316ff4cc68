#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkReply;
class QNetworkRequest;
class UpdateFile;

// The process-wide updater: the one network access manager both update
// paths fetch their feeds and files through, the update file download, and
// the rule by which versions compare. Made on first use, never freed; main
// thread only.
class Updater : public QObject
{
    Q_OBJECT
public:
    static Updater* instance();

    // A GET through the shared manager (made by the first call). Redirects
    // are followed when no less safe (http to http or https, https to
    // https), at most MAX_REDIRECTS, unless the request sets its own policy.
    // The caller takes the reply and schedules its deletion.
    QNetworkReply* get(const QNetworkRequest& request);
    // A download of url checked against md5 (16 raw bytes), as UpdateFile
    // says; a URL or digest it refuses is never requested.
    UpdateFile* downloadFile(QUrl url, QByteArray md5, QObject* parent);
    // True when version a is older than version b: "."-separated decimal
    // terms compared as numbers up to the shorter one's end.
    static bool compareVersions(QString a, QString b);

    static const int MAX_REDIRECTS = 5;

    class UpdaterPrivate;

private:
    Updater();
    ~Updater() override;

    UpdaterPrivate* d;
};
