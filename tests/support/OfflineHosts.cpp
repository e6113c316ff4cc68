#include "OfflineHosts.h"

#include <QDir>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSettings>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace OrvaneTest {

namespace {

// Bound once and kept open until the process ends: no other program can
// take the port meanwhile, and nothing ever accepts on it.
quint16 refusingPort()
{
    static const quint16 port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd >= 0)
                ::close(fd);
            // No loopback to bind on (a namespace whose loopback is down):
            // nothing listens on port 1 there either.
            return quint16(1);
        }
        return quint16(ntohs(address.sin_port));
    }();
    return port;
}

class RefusingProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        if (host.isEmpty() || QHostAddress(host).protocol() != QAbstractSocket::UnknownNetworkLayerProtocol
            || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), refusingPort())};
    }
};

}

QString refusingHost()
{
    return QStringLiteral("127.0.0.1:%1").arg(refusingPort());
}

QMap<QString, QString> offlineServiceSettings()
{
    const QString host = refusingHost();
    QMap<QString, QString> settings;
    for (const char* key : {"tunein-host", "tunein-secure-host", "deezer-host",
                            "deezer-signin-host", "deezer-image-host", "we7-host",
                            "we7-secure-host"})
        settings.insert(QStringLiteral("services/") + QLatin1String(key), host);
    settings.insert(QStringLiteral("services/internet-check-url"),
                    QStringLiteral("http://%1/").arg(host));
    return settings;
}

bool writeOfflineServiceSettings(const QString& configHome)
{
    if (!QDir().mkpath(configHome))
        return false;
    // The client's and the tracer's organisation: QSettings reads
    // <configHome>/<organisation>.conf after <organisation>/<application>.conf.
    QSettings file(configHome + QStringLiteral("/Orvane.conf"), QSettings::IniFormat);
    const QMap<QString, QString> settings = offlineServiceSettings();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        file.setValue(it.key(), it.value());
    file.sync();
    return file.status() == QSettings::NoError;
}

void refuseConnectionsByName()
{
    // Owned by Qt from here on.
    QNetworkProxyFactory::setApplicationProxyFactory(new RefusingProxyFactory);
}

}
