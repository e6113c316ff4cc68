#pragma once

#include "HTTPResourceProvider.h"

#include <QString>

// Serves the files below one folder, for the benchmarks only.
class BenchFolderProvider : public HTTPResourceProvider
{
public:
    explicit BenchFolderProvider(const QString& root);

    bool canAccept(HTTPServerRequest* request) override;
    void handleRequest(HTTPServerRequest* request) override;

private:
    QString root;
};
