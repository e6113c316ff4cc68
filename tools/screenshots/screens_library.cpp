// Screens of the library area: the page shown while the client joins the
// network, a notice of the main window in its place, and a track list's
// context menu.

#include "ScreenCatalogue.h"

#include "ClientResources.h"
#include "DCController.h"
#include "DCViewController.h"
#include "ListView.h"
#include "ShellPieces.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStandardItemModel>

#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const bool resourcesReady = (initClientResources(), true);

// The library area in a window of its own, with the controller inside it.
QWidget* libraryArea(const std::function<void(DCController*)>& show)
{
    ScreenCatalogue::useClientStyle();
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("central-widget"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* controller = new DCController(window);
    layout->addWidget(controller->widget());
    show(controller);
    return window;
}

const ScreenCatalogue::Registration syncScreen(
    QStringLiteral("library-sync"), QSize(640, 420), [] { return libraryArea([](DCController*) {}); });
const ScreenCatalogue::Registration messageScreen(
    QStringLiteral("library-message"), QSize(640, 420), [] {
        return libraryArea([](DCController* controller) {
            controller->showDCMainWindowMessage(
                QStringLiteral("The Orvane master player could not be found on this network."));
        });
    });


// A track list the screen fills itself, which offers its rows to the queue
// and for deletion, as a playlist of the selected user does.
class ScreenTrackList : public DCViewController
{
public:
    explicit ScreenTrackList(DCController* controller)
        : DCViewController(controller)
        , m_rows(new QStandardItemModel(0, 4, this))
    {
        m_rows->setHorizontalHeaderLabels({QString(), QStringLiteral("Title"), QStringLiteral("Artist"),
                                           QStringLiteral("Album")});
        const char* const titles[] = {"Blue Train", "Moment's Notice", "Locomotion", "I'm Old Fashioned",
                                      "Lazy Bird", "Giant Steps", "Cousin Mary", "Countdown"};
        int id = 1;
        for (const char* title : titles) {
            const bool first = id <= 5;
            m_rows->appendRow({new QStandardItem(QString::number(id++)), new QStandardItem(QString::fromUtf8(title)),
                               new QStandardItem(QStringLiteral("John Coltrane")),
                               new QStandardItem(first ? QStringLiteral("Blue Train") : QStringLiteral("Giant Steps"))});
        }
    }
    QAbstractItemModel* model() const override { return m_rows; }
    int defaultView() const override { return DCController::ListMode; }
    bool canQueue(const QModelIndex&) const override { return true; }
    bool canDeleteIndex(const QModelIndex&) const override { return true; }

private:
    QStandardItemModel* m_rows;
};

// Shows the menu the controller filled inside the window, where the
// window's picture takes it in, instead of running it as a pop-up.
class ScreenMenuInWindow : public ShellPieces
{
public:
    explicit ScreenMenuInWindow(QWidget* window)
        : m_window(window)
    {
    }
    QAction* runMenu(QMenu* menu, const QPoint& globalPos) override
    {
        auto* shown = new QMenu(m_window);
        shown->setWindowFlags(Qt::Widget);
        for (QAction* action : menu->actions())
            shown->addAction(action->text());
        shown->setActiveAction(shown->actions().value(0));
        shown->adjustSize();
        shown->move(globalPos);
        shown->show();
        return nullptr;
    }

private:
    QWidget* m_window;
};

const ScreenCatalogue::Registration contextMenuScreen(
    QStringLiteral("library-context-menu"), QSize(640, 420), [] {
        return libraryArea([](DCController* controller) {
            controller->setController(new ScreenTrackList(controller));
            ListView* list = controller->listView();
            QAbstractItemModel* rows = list->model();
            for (int row : {1, 2})
                list->selectionModel()->select(rows->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            ScreenMenuInWindow seam(controller->widget()->parentWidget());
            ShellPieces::setInstance(&seam);
            controller->onViewContextMenu(QPoint(220, 120), rows->index(3, 1));
            ShellPieces::setInstance(nullptr);
        });
    });

}
