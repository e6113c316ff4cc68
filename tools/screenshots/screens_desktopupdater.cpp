// Screens of the desktop software updater: its offer of a newer client and
// its download box part-way through an installer.

#include "ScreenCatalogue.h"

#include "client/updates/UpdatePrompter.h"
#include "client/updates/Updater.h"

#include <QMessageBox>
#include <QProgressDialog>

namespace {

// Shows two updater windows as the program's own factories build them, one from UpdatePrompter and
// one from Updater, so the lambdas supply only sample wording and progress.
const ScreenCatalogue::Registration desktopUpdaterOffer(
    QStringLiteral("desktop-update-offer"), QSize(), [] {
        return static_cast<QWidget*>(UpdatePrompter::makeOfferBox(
            QStringLiteral("Updates available - 2.3.20061"),
            QStringLiteral("An updated version of the Orvane software is available. Do you want "
                           "to download and install it now?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore));
    });

const ScreenCatalogue::Registration desktopUpdaterDownload(
    QStringLiteral("desktop-update-download"), QSize(), [] {
        QProgressDialog* box = Updater::makeDownloadBox(QStringLiteral("2.3.20061"));
        // The total is 11 x 1048576 bytes and goes in first, so that the value falls within it.
        box->setRange(0, 11534336);
        // 4844421 of 11534336 is 42%, and 4.62MB cut to 4; the label is typed by hand and must
        // change with it.
        box->setValue(4844421);
        box->setLabelText(QStringLiteral("Downloading update: 42% done. (4MB of 11MB)"));
        return static_cast<QWidget*>(box);
    });

}
