// The top bar's user chooser, open, over a replica with a few users.

#include "ScreenCatalogue.h"
#include "ScreenReplica.h"

#include "ClientDb.h"
#include "ClientResources.h"
#include "DatabasePaths.h"
#include "ListViewComboBox.h"
#include "Platform.h"
#include "TitleId.h"
#include "UserSelectionManager.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Shows the user chooser with its list open as a single page. It fills a replica with four users,
// hands it to a UserSelectionManager and puts the manager's combo box in a top bar. The page must
// be on screen before the list can open and be placed, so the code waits for each window in turn,
// grabs the list and paints it into a label below the bar.
const bool resourcesReady = (initClientResources(), true);

// A round portrait in the colour, as PNG bytes.
QByteArray portrait(const QColor& colour)
{
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(colour.lighter(160));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(30, 14, 36, 36));
    // This ellipse reaches down to 126 in an image 96 high, so only its upper part shows, as
    // shoulders under the head.
    painter.drawEllipse(QRectF(14, 56, 68, 70));
    // The painter must let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The window handle is null until the native window exists, so it is tested first. After five
// seconds the wait gives up, and the last pass handles events still queued, such as painting.
void waitExposed(QWidget* widget)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000 && !(widget->windowHandle() && widget->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

QWidget* userChooser()
{
    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("User chooser"));

    ClientDb* db = screenReplica(page, QStringLiteral("user-chooser"));
    // Users are added only to an empty replica, so one that already holds them gets no duplicates.
    // Bob and Dmitri get no picture, which shows the chooser's entries without one.
    if (db->listUsers().isEmpty()) {
        db->setDataForAvatar(db->addUser(QStringLiteral("Alice")), portrait(QColor(0x3f, 0x6e, 0xa8)));
        db->addUser(QStringLiteral("bob"));
        db->setDataForAvatar(db->addUser(QStringLiteral("Carol")), portrait(QColor(0xb0, 0x5a, 0x2c)));
        db->addUser(QStringLiteral("Dmitri"));
    }

    auto* manager = new UserSelectionManager;
    manager->setParent(page);
    manager->setDatabase(db);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new QFrame;
    top->setObjectName(QStringLiteral("topwidget"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->addStretch(1);
    topLayout->addWidget(manager->comboBox());
    layout->addWidget(top);
    auto* below = new QLabel;
    // At the right, as the chooser is: drawn wider, the page keeps the
    // open list under it.
    below->setAlignment(Qt::AlignTop | Qt::AlignRight);
    layout->addWidget(below, 1);

    // The open list is a window of its own: drawn here, where it opens.
    page->resize(420, 330);
    page->show();
    waitExposed(page);
    ListViewComboBox* combo = manager->comboBox();
    combo->showPopup();
    QWidget* popup = combo->view()->window();
    waitExposed(popup);
    const QPixmap open = popup->grab();
    // The position must be read while the list is open; here it is turned into the label's
    // coordinates.
    const QPoint where = below->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
    combo->hidePopup();
    // The canvas runs from the list's left edge to the page's right edge. With the list at x = 300
    // on a page 420 wide it is 120 wide, and the label's right alignment puts it back at 300. The
    // bounds keep it at least one pixel wide.
    const int left = qBound(0, where.x(), page->width() - 1);
    QPixmap canvas(page->width() - left, page->height() - top->height());
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawPixmap(QPoint(0, qMax(0, where.y())), open);
    painter.end();
    below->setPixmap(canvas);
    return page;
}

const ScreenCatalogue::Registration userChooserScreen(QStringLiteral("shell-user-chooser"), QSize(420, 330),
                                                      userChooser);

}
