#pragma once

// What the service client tests share: the web stand-in (fake_web.py) on
// 127.0.0.1, certificates made by openssl for it, and a capture of the
// log lines a test provokes.

#include "TestSupport.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QtTest/QtTest>

namespace ServiceTest {

// The decoded query items of a request target, in order, as Python's
// urllib reads them (an independent parser of what went over the wire).
inline QList<QPair<QString, QString>> queryItems(const QString& path)
{
    const OrvaneTest::ProcessResult r = OrvaneTest::run("python3",
        { "-c",
            "import sys, json, urllib.parse; "
            "print(json.dumps(urllib.parse.parse_qsl(urllib.parse.urlsplit(sys.argv[1]).query,"
            " keep_blank_values=True)))",
            path });
    QList<QPair<QString, QString>> items;
    for (const QJsonValue& pair : QJsonDocument::fromJson(r.out).array())
        items.append({ pair.toArray().at(0).toString(), pair.toArray().at(1).toString() });
    return items;
}

// A self-signed certificate and key for subjectAltName san (e.g.
// "IP:127.0.0.1"), made by openssl in dir; false when openssl fails.
inline bool makeCertificate(const QString& dir, const QString& name, const QString& san)
{
    const OrvaneTest::ProcessResult result = OrvaneTest::run(QStringLiteral("openssl"),
        { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
            "/CN=" + name, "-addext", "subjectAltName=" + san, "-keyout",
            dir + "/" + name + ".key", "-out", dir + "/" + name + ".crt" },
        QByteArray(), 60000);
    return result.exitCode == 0 && !result.crashed;
}

// Adds the certificate to this process's default TLS configuration only.
inline void trust(const QString& certificateFile)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> cas = config.caCertificates();
    cas += QSslCertificate::fromPath(certificateFile);
    config.setCaCertificates(cas);
    QSslConfiguration::setDefaultConfiguration(config);
}

// The scripted web server, started for the lifetime of the object.
class WebStandIn
{
public:
    explicit WebStandIn(const QStringList& arguments = {},
        const QString& script = QStringLiteral("services/fake_web.py"))
        : m_https(arguments.contains(QStringLiteral("--cert")))
    {
        QByteArray line;
        m_process = OrvaneTest::startPython(script, arguments, &line, 20000);
        if (line.startsWith("PORT "))
            m_port = quint16(line.mid(5).toUInt());
    }
    ~WebStandIn()
    {
        if (!m_process)
            return;
        m_process->kill();
        m_process->waitForFinished(5000);
        delete m_process;
    }

    bool isRunning() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString base() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_https ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_port);
    }
    QUrl url(const QString& path) const { return QUrl(base() + path); }

    // The requests recorded so far (method, path, headers, body).
    QJsonArray log() { return QJsonDocument::fromJson(fetch("/_log")).array(); }
    // The recorded paths, in order.
    QStringList paths()
    {
        QStringList result;
        for (const QJsonValue& v : log())
            result << v.toObject().value("path").toString();
        return result;
    }
    void reset() { fetch("/_reset"); }
    // The answer of a path (a "?c=<command>" suffix narrows it to that command).
    void set(const QString& path, const QByteArray& answer)
    {
        fetch("/_set" + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")), answer);
    }

protected:
    // A GET of path, or a POST of post when it is not null (always for /_set).
    QByteArray fetch(const QString& path, const QByteArray& post = QByteArray())
    {
        QNetworkRequest request(url(path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
        const bool posting = path.startsWith("/_set") || !post.isNull();
        QNetworkReply* reply = posting ? m_net.post(request, post) : m_net.get(request);
        // The test's own look at the stand-in, also when its certificate
        // is the one the client under test must refuse.
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
            [reply](const QList<QSslError>&) { reply->ignoreSslErrors(); });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        delete reply;
        return body;
    }

private:
    QProcess* m_process = nullptr;
    quint16 m_port = 0;
    bool m_https = false;
    QNetworkAccessManager m_net;
};

// Collects every log message while it lives (and passes none on).
class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker lock(&mutex());
        lines().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    QStringList all() const
    {
        QMutexLocker lock(&mutex());
        return lines();
    }
    bool contains(const QString& text) const
    {
        for (const QString& line : all()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker lock(&mutex());
        lines().append(message);
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler m_previous = nullptr;
};

}
