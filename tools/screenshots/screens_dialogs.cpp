// Screens of the small setup dialogs: the network interface choice (this
// program's namespace has loopback only, so "Automatic" alone), the
// preferences, the about box with and without a desktop source on this
// computer, and the wait for the players after a firmware update.

#include "ScreenCatalogue.h"

#include "AboutBox.h"
#include "ClientResources.h"
#include "LocalSourceControl.h"
#include "NetworkConfigDialog.h"
#include "PreferencesDialog.h"
#include "RecordingNode.h"
#include "client/updates/UpdateProgressDialog.h"

#include <QElapsedTimer>

namespace {

const bool dialogScreenResources = (initClientResources(), true);

QWidget* aboutBoxScreen(bool withSource)
{
    ScreenCatalogue::useClientStyle();
    static QList<RecordingNode::Call> calls;
    static QElapsedTimer clock;
    clock.start();
    QSharedPointer<RecordingNode> source;
    if (withSource) {
        source.reset(new RecordingNode(QStringLiteral("Study"), &calls, &clock));
        source->answer(QStringLiteral("softwareVersion"), QStringLiteral("2.3.20060"));
    }
    LocalSourceControl::setNodeProvider([source] { return source.staticCast<Node>(); });
    auto* box = new AboutBox(nullptr);
    LocalSourceControl::setNodeProvider(LocalSourceControl::NodeProvider());
    return box;
}

const ScreenCatalogue::Registration dialogsNetworkConfig(
    QStringLiteral("setup-network-config"), QSize(), [] {
        ScreenCatalogue::useClientStyle();
        return new NetworkConfigDialog;
    });

const ScreenCatalogue::Registration dialogsPreferences(
    QStringLiteral("setup-preferences"), QSize(), [] {
        ScreenCatalogue::useClientStyle();
        return new PreferencesDialog(nullptr);
    });

const ScreenCatalogue::Registration dialogsAbout(
    QStringLiteral("setup-about"), QSize(), [] { return aboutBoxScreen(true); });
const ScreenCatalogue::Registration dialogsAboutNoSource(
    QStringLiteral("setup-about-no-source"), QSize(), [] { return aboutBoxScreen(false); });

const ScreenCatalogue::Registration dialogsUpdateProgress(
    QStringLiteral("firmware-update-progress"), QSize(), [] {
        ScreenCatalogue::useClientStyle();
        return new UpdateProgressDialog(nullptr);
    });

}
