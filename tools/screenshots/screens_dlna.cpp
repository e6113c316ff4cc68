// Screens of a media server's page: the root, a music album (the pointer on
// a track's artwork) and search results, served by the UPnP tests' small
// media server on 127.0.0.1.

#include "ScreenCatalogue.h"

#include "DLNAContainerPage.h"
#include "DLNAContentBrowser.h"
#include "DLNAViewController.h"
#include "PageStack.h"
#include "UPnPCDContainer.h"
#include "UPnPContentDirectory.h"
#include "UPnPDevice.h"
#include "UPnPService.h"
#include "UPnPURNs.h"
#include "We7Delegate.h"
#include "cmake/CheckoutDir.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include <functional>

namespace {

// Waits on the condition itself: the limit only ends a wait for what never
// comes, and on a loaded machine the server, its description and its
// answers can take many seconds each.
bool dlnaScreenWait(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The media server, once started; ended as the program ends.
QProcess* s_dlnaScreenServer = nullptr;

// Ends the server before the application goes, so that no process of ours
// outlives the program (and Qt has no running process to warn about).
void dlnaScreenServerStop()
{
    if (!s_dlnaScreenServer)
        return;
    if (s_dlnaScreenServer->state() != QProcess::NotRunning) {
        s_dlnaScreenServer->terminate();
        if (!s_dlnaScreenServer->waitForFinished(5000)) {
            s_dlnaScreenServer->kill();
            s_dlnaScreenServer->waitForFinished();
        }
    }
    delete s_dlnaScreenServer;
    s_dlnaScreenServer = nullptr;
}

// The server's description URL; the server runs until the program ends.
QUrl dlnaScreenServer()
{
    static QUrl location;
    if (!location.isEmpty() || s_dlnaScreenServer)
        return location;
    auto* server = new QProcess;
    s_dlnaScreenServer = server;
    qAddPostRoutine(&dlnaScreenServerStop);
    server->start(QStringLiteral("python3"), {QString::fromUtf8(orvaneCheckoutDir()) + QStringLiteral("/tests/upnp/fake_media_server.py")});
    if (!server->waitForReadyRead(60000))
        return QUrl();
    const QByteArray line = server->readLine().trimmed();
    if (line.startsWith("PORT "))
        location = QUrl(QStringLiteral("http://127.0.0.1:%1/desc.xml").arg(QString::fromLatin1(line.mid(5))));
    return location;
}

// A browser of the server, its root listed; the device goes with it.
DLNAContentBrowser* dlnaScreenBrowser()
{
    const QUrl location = dlnaScreenServer();
    if (location.isEmpty())
        return nullptr;
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(location));
    dlnaScreenWait([&] { return reply->isFinished(); });
    QDomDocument document;
    document.setContent(reply->readAll(), false);
    delete reply;
    UPnPDevice* device = UPnPDevice::parseDeviceDescription(document, location, true);
    UPnPService* service = device ? device->getService(UPNP_CONTENT_DIRECTORY_URN) : nullptr;
    if (!service) {
        delete device;
        return nullptr;
    }
    dlnaScreenWait([&] { return service->hasDescription(); });
    auto* browser = new DLNAContentBrowser(nullptr, new UPnPContentDirectory(service));
    device->setParent(browser);
    browser->setStyleSheet(qApp->styleSheet());
    dlnaScreenWait([&] { return browser->contentDirectory()->rootDir()->allChildrenRetrieved(); });
    return browser;
}

DLNAContainerPage* dlnaScreenTop(DLNAContentBrowser* browser)
{
    return qobject_cast<DLNAContainerPage*>(browser->findChild<PageStack*>()->top());
}

QWidget* dlnaRoot()
{
    return dlnaScreenBrowser();
}

QWidget* dlnaAlbum()
{
    DLNAContentBrowser* browser = dlnaScreenBrowser();
    if (!browser)
        return nullptr;
    DLNAContainerPage* root = dlnaScreenTop(browser);
    QAbstractItemModel* model = root->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data().toString() == QLatin1String("album"))
            emit root->doubleClicked(model->index(row, 0));
    }
    dlnaScreenWait([&] {
        DLNAContainerPage* top = dlnaScreenTop(browser);
        return top != root && top->shownContainer()->allChildrenRetrieved();
    });
    // The pointer resting on the second track's artwork: its play icon.
    DLNAContainerPage* album = dlnaScreenTop(browser);
    auto* delegate = qobject_cast<We7Delegate*>(album->itemDelegate());
    if (album == root || !delegate)
        return browser;
    browser->resize(900, 600);
    browser->show();
    browser->activateWindow();
    dlnaScreenWait([&] { return browser->isActiveWindow(); }, 2000);
    const QPoint icon
        = delegate->playIconRect(album->visualRect(album->model()->index(1, 0))).center().toPoint();
    QHoverEvent hover(QEvent::HoverMove, icon, icon);
    QApplication::sendEvent(album->viewport(), &hover);
    QMouseEvent move(QEvent::MouseMove, icon, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(album->viewport(), &move);
    return browser;
}

QWidget* dlnaSearch()
{
    DLNAContentBrowser* browser = dlnaScreenBrowser();
    if (!browser)
        return nullptr;
    UPnPContentDirectory* directory = browser->contentDirectory();
    bool answered = false;
    QObject::connect(directory, &UPnPContentDirectory::searchResults, browser,
                     [&answered, browser](const QString&, const UPnPCDObjectList& results) {
                         browser->showSearchResults(results);
                         answered = true;
                     });
    directory->search(DLNAViewController::searchCriteria(QStringLiteral("blue")), 200, browser->visibleContainer());
    dlnaScreenWait([&] { return answered; });
    return browser;
}

const ScreenCatalogue::Registration dlnaRootScreen(QStringLiteral("dlna-root"), QSize(900, 600), dlnaRoot);
const ScreenCatalogue::Registration dlnaAlbumScreen(QStringLiteral("dlna-album"), QSize(900, 600), dlnaAlbum);
const ScreenCatalogue::Registration dlnaSearchScreen(QStringLiteral("dlna-search"), QSize(900, 600), dlnaSearch);

}
