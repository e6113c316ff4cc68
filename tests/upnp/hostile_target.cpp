// The two servers a LAN neighbour can reach, on 127.0.0.1, for
// hostile_peers.py: a JSON-RPC server (methods "add" and "echo") and an HTTP
// server that serves "/ok" only. Prints "ports <json-rpc> <http>" once both
// listen. Arguments: the settings file, and --keep-limit to leave the
// descriptor limit as the caller set it.
#include "AcceptGuard.h"
#include "HTTPResourceProvider.h"
#include "HeapPolicy.h"
#include "HTTPServer.h"
#include "HTTPServerRequest.h"
#include "JSONRPCServer.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <cstdio>

#include <unistd.h>

class Callee : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE int add(int a, int b) { return a + b; }
    Q_INVOKABLE QString echo(QString text) { return text; }
};

class OkProvider : public HTTPResourceProvider
{
public:
    bool canAccept(HTTPServerRequest* request) override { return request->path() == "/ok"; }
    void handleRequest(HTTPServerRequest* request) override
    {
        request->setResponseData("ok");
        request->startResponse();
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    Settings::initWithIni(args.at(1));
    if (!args.contains("--keep-limit"))
        AcceptGuard::raiseDescriptorLimit();
    HeapPolicy::returnLargeBlocks();

    Callee callee;
    JSONRPCServer rpc;
    rpc.addCallable(&callee);
    // Listens on 127.0.0.1 only: the server itself would take every address.
    QTcpServer local;
    if (!local.listen(QHostAddress::LocalHost))
        return 1;
    const quint16 rpcPort = local.serverPort();
    const int fd = ::dup(int(local.socketDescriptor()));
    local.close();
    rpc.setListenSocket(fd);

    OkProvider ok;
    HTTPServer http(QHostAddress::LocalHost, 0);
    http.registerProvider(&ok);
    http.start();
    if (!http.isListening())
        return 1;
    std::printf("ports %u %u\n", unsigned(rpcPort), unsigned(http.port()));
    std::fflush(stdout);
    return app.exec();
}

#include "hostile_target.moc"
