// Serves a folder over HTTPServer on 127.0.0.1 for bench/http_vs_nginx.sh.
// Usage: bench_http_server FOLDER [PORT]; prints the port it listens on.

#include "BenchFolderProvider.h"
#include "HTTPServer.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        QTextStream(stderr) << "usage: bench_http_server FOLDER [PORT]\n";
        return 2;
    }
    BenchFolderProvider provider(args.at(1));
    HTTPServer server(QHostAddress::LocalHost, args.size() > 2 ? args.at(2).toUShort() : 0);
    server.registerProvider(&provider);
    server.start();
    if (!server.isListening())
        return 1;
    QTextStream(stdout) << server.port() << Qt::endl;
    return app.exec();
}
