#pragma once

#include <QWidget>

class DCController;
class UPnPContentDirectory;

// The page that browses a media server's folders. It owns the server's
// ContentDirectory client. Stands in for the full page until it is built:
// it shows the server's name.
class DLNAContentBrowser : public QWidget
{
    Q_OBJECT
public:
    // Takes the directory over.
    DLNAContentBrowser(DCController* controller, UPnPContentDirectory* directory);
    ~DLNAContentBrowser() override;

    UPnPContentDirectory* contentDirectory() const { return m_directory; }

private:
    UPnPContentDirectory* m_directory;
};
