/*
 * Runs the library area: it builds the four shared views, shows one view controller's model in
 * them and passes clicks, searches and sign-in results along. A change of list goes through
 * setController, which saves the old scroll positions, swaps and deletes the controller, hands the
 * new model to the views and restores the positions saved for that list. The two notices first set
 * the controller to null, then take the page at index 4. The search text and the preferred view
 * mode outlast a controller, so the next one picks them up.
 */
#include "DCController.h"

#include "ClientDb.h"
#include "DCViewController.h"
#include "GridView.h"
#include "ListImageViewDelegate.h"
#include "ListView.h"
#include "ListViewDelegate.h"
#include "MouseEnterFocusGrabberFilter.h"
#include "RadioTimeController.h"
#include "Room.h"
#include "Settings.h"
#include "Ui_DCMainWindowMessage.h"
#include "Ui_DbSync.h"
#include "UserSelectionManager.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>

namespace {

// One map of scroll positions per kind of list, under its view state id.
const Settings::Key SECTION_VIEWSTATE {QStringLiteral("viewstate")};
// These names are the keys inside each saved map: renaming one loses the positions stored under
// it.
const QString LIST_SCROLL = QStringLiteral("list-scroll");
const QString IMAGE_SCROLL = QStringLiteral("image-scroll");
const QString GRID_SCROLL = QStringLiteral("grid-scroll");

Settings::Key viewStateKey(const QString& id)
{
    return SECTION_VIEWSTATE + Settings::Key(id);
}

void prepareListView(ListView* view)
{
    view->verticalHeader()->hide();
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
}

}

DCController::DCController(QObject* parent)
    : QObject(parent)
    , m_room(new Room)
    , m_stack(new QStackedWidget)
{
    auto* filter = new MouseEnterFocusGrabberFilter(m_stack);

    // The pages go in by ascending ViewMode. insertWidget appends when its index is past the end,
    // so adding the grid (3) first would put it at index 0 and the modes would no longer match
    // their pages.
    m_listView = addListView(ListMode, filter);
    m_listView->setItemDelegate(new ListViewDelegate(m_listView, m_listView));
    m_listView->setColumn0IsImage(false, false, QString(), QString());

    m_imageColumnView = addListView(ImageColumnMode, filter);
    auto* columnDelegate = new ListViewDelegate(m_imageColumnView, m_imageColumnView);
    columnDelegate->setColumn0IsImage(true);
    m_imageColumnView->setItemDelegate(columnDelegate);
    m_imageColumnView->setColumn0IsImage(true, false, QString(), QString());
    connect(m_imageColumnView, &ListView::coverPlay, this, &DCController::onPlaylistCoverPlay);

    m_imageListView = new ListView;
    m_imageListView->installEventFilter(filter);
    m_imageListView->setColumn0IsImage(true, false, QString(), QString());
    m_imageListDelegate = new ListImageViewDelegate(m_imageListView, m_imageListView);
    m_imageListView->setItemDelegate(m_imageListDelegate);
    m_imageListView->resizeRowsToContents();
    m_stack->insertWidget(ImageListMode, m_imageListView);
    prepareListView(m_imageListView);
    // The slot has two overloads, so the connection must name one; the one-argument form acts as a
    // left click at (0, 0).
    connect(m_imageListView, &ListView::activated, this,
            qOverload<QModelIndex>(&DCController::viewSingleTrackMenu));
    connect(m_imageListView, &ListView::clicked, this, &DCController::onViewClicked);
    connect(m_imageListView, &ListView::contextMenuClick, this, &DCController::onViewContextMenu);
    connect(m_imageListView, &ListView::dragging, this, &DCController::draggingCover);
    connect(m_imageListDelegate, &ListImageViewDelegate::coverDetails, this,
            &DCController::onComboCoverPlay);
    connect(m_imageListDelegate, &ListImageViewDelegate::contextMenuClick, this,
            &DCController::onViewContextMenuListViewImage);

    m_gridView = new GridView(nullptr, false, true);
    m_gridView->installEventFilter(filter);
    connect(m_gridView, &GridView::doubleClicked, this, &DCController::drillIntoGridView);
    connect(m_gridView, &GridView::play, this, &DCController::onCoverPlay);
    connect(m_gridView, &GridView::contextMenuClick, this, &DCController::onViewContextMenu);
    connect(m_gridView, &GridView::dragging, this, &DCController::draggingCover);
    m_stack->insertWidget(GridMode, m_gridView);

    m_userSelection = new UserSelectionManager;
    connect(m_userSelection, &UserSelectionManager::userSelected, this, &DCController::switchUser);

    RadioTimeController* tuneIn = RadioTimeController::instance();
    connect(tuneIn, &RadioTimeController::signInCompleted, this,
            &DCController::onTuneInSignInCompleted);
    connect(tuneIn, &RadioTimeController::signOutCompleted, this,
            &DCController::onTuneInSignOutCompleted);

    // Comes last because it goes through setController, which sets a model on every view, and
    // because its page must land at index 4, behind the four views.
    showDbSyncUi();
}

// The room, the stack and the user selection outlive the controller in the
// client; here they go with it unless a window took the stack, so that a
// controller made and dropped (tests, a second window) leaves nothing behind.
DCController::~DCController()
{
    if (m_viewController) {
        // Without this the delete would call onControllerDestroyed, which sets up the views again
        // and emits viewControllerChanged in the middle of the teardown.
        disconnect(m_viewController, &QObject::destroyed, this, &DCController::onControllerDestroyed);
        delete m_viewController;
        m_viewController = nullptr;
    }
    dropFooter(true);
    delete m_contextMenu;
    // The guarded pointer is null if a window has already deleted the stack; a stack that still
    // has a parent is left to it.
    if (m_stack && !m_stack->parent())
        delete m_stack.data();
    delete m_userSelection;
    delete m_room;
}

ListView* DCController::addListView(int page, QObject* filter)
{
    auto* view = new ListView;
    view->installEventFilter(filter);
    m_stack->insertWidget(page, view);
    prepareListView(view);
    view->setDropIndicatorShown(false);
    view->setAcceptDrops(true);
    connect(view, &ListView::clicked, this, &DCController::onViewClicked);
    connect(view, &ListView::contextMenuClick, this, &DCController::onViewContextMenu);
    connect(view, &ListView::activated, this, qOverload<QModelIndex>(&DCController::viewSingleTrackMenu));
    connect(view, &ListView::dragging, this, &DCController::draggingCover);
    return view;
}

// --- access

void DCController::setDiscovery(Discovery* discovery)
{
    // Only borrowed: the destructor does not delete it.
    m_discovery = discovery;
}

Discovery* DCController::discovery() const
{
    return m_discovery;
}

Room* DCController::room() const
{
    return m_room;
}

QStackedWidget* DCController::widget() const
{
    return m_stack;
}

UserSelectionManager* DCController::userSelectionManager() const
{
    return m_userSelection;
}

QSharedPointer<Node> DCController::master() const
{
    return m_master;
}

bool DCController::isConnected() const
{
    return !m_master.isNull();
}

ClientDb* DCController::database() const
{
    return m_database;
}

bool DCController::haveValidDb() const
{
    // False before a database is set, after it has been destroyed (the guarded pointer is null
    // then) and until it reports itself initialised.
    return m_database && m_database->inited();
}

int DCController::currentUser() const
{
    return m_userId;
}

// User id 0 means no single user is chosen; currentUserName gives its fixed default text for the
// same value.
bool DCController::allUsersSelected() const
{
    return m_userId == 0;
}

QString DCController::currentUserName() const
{
    return m_userId == 0 ? tr("Default User") : m_selectedUserName;
}

DCViewController* DCController::currentViewController() const
{
    return m_viewController;
}

QPointer<QWidget> DCController::footerWidget() const
{
    // Handed out guarded, since the next setController may delete the footer while a caller still
    // holds it.
    return m_footer;
}

QWidget* DCController::searchWidget() const
{
    return m_viewController ? m_viewController->createSearchWidget() : nullptr;
}

int DCController::enableViewSelection() const
{
    return m_viewController ? m_viewController->enabledViews() : 0;
}

QString DCController::getViewStateId() const
{
    return m_viewController ? m_viewController->viewStateId() : QString();
}

// --- view controllers and pages

void DCController::dropFooter(bool now)
{
    // A footer that no window took in has no owner but this controller.
    if (m_footer && !m_footer->parent()) {
        if (now)
            delete m_footer.data();
        else
            m_footer->deleteLater();
    }
    // A footer that has a parent is only forgotten here; its parent deletes it.
    m_footer = nullptr;
}

// Also takes the controller already shown: it is then kept, but its footer, models, flags and
// scroll positions are set up afresh. The order of the steps matters, as the views still show the
// old model at the start and the new one only after setModels.
void DCController::setController(DCViewController* controller)
{
    if (m_viewController) {
        // The positions are read from the views, so they must be saved while the old model is
        // still in them.
        saveViewState();
        disconnect(m_viewController, &QObject::destroyed, this, &DCController::onControllerDestroyed);
        dropFooter(false);
    }
    if (controller != m_viewController) {
        // The member already points to the new controller when the old one is deleted, so code
        // reached from that destructor does not find a dying object.
        DCViewController* old = m_viewController;
        m_viewController = controller;
        delete old;
    }

    QAbstractItemModel* model = nullptr;
    if (controller) {
        connect(controller, &QObject::destroyed, this, &DCController::onControllerDestroyed,
                Qt::UniqueConnection);
        // The search text carries over from the list before, and is applied before the model is
        // fetched and shown.
        if (!m_searchTerm.isEmpty())
            controller->onSearch(m_searchTerm);
        model = controller->model();
        const int defaultView = controller->defaultView();
        // A default view of -1 means the controller leaves the choice to the user. After
        // setView(GridMode), such a controller opens on page 3; one that answers 2 opens on page 2
        // but leaves the preference alone, so the next -1 is back on page 3.
        m_viewMode = defaultView == -1 ? m_preferredViewMode : defaultView;
        m_stack->setCurrentIndex(m_viewMode);
        QWidget* footer = controller->createFooterWidget();
        if (footer != m_footer)
            m_footer = footer;
        // A controller shown in one of the shared views no longer needs the fifth page. With mode
        // 4 or a null controller the page stays until setOtherWidget replaces it.
        if (defaultView != OtherPageMode) {
            if (QWidget* page = otherPage())
                dropPage(page);
        }
    }
    setModels(model);
    if (controller)
        applyViewFlags(controller->viewFlags());
    m_gridView->setModel(model);
    // Needs the new model in the views, because the saved list positions are row numbers in it.
    restoreViewState();
    emit viewControllerChanged();
}

void DCController::setModels(QAbstractItemModel* model)
{
    m_listView->setModel(model);
    m_imageColumnView->setModel(model);
    m_imageListView->setModel(model);
    // Told last, when its view already has the new model.
    m_imageListDelegate->modelChanged();
}

void DCController::applyViewFlags(int flags)
{
    // A bit that is not set turns its option off, so nothing carries over from the controller
    // before.
    m_gridView->setEdgeSpace(flags & ViewFlags::GRID_EDGE_SPACE);
    m_gridView->setShowInfo(flags & ViewFlags::GRID_SHOW_INFO);
    m_gridView->setDrawNumber(flags & ViewFlags::GRID_DRAW_NUMBER);
    m_imageListDelegate->setFirstOnly(flags & ViewFlags::GROUPED_FIRST_ONLY);
}

void DCController::setView(DCController::ViewMode mode)
{
    m_viewMode = mode;
    // Stored before any change of controller, so that one without a default view of its own opens
    // in this mode.
    m_preferredViewMode = mode;
    if (m_viewController) {
        DCViewController* other = m_viewController->controllerForView(mode);
        if (other != m_viewController)
            setController(other);
    }
    // Set after setController, which may have turned to the new controller's default page: the
    // mode asked for wins.
    m_stack->setCurrentIndex(mode);
}

QWidget* DCController::otherPage() const
{
    return m_stack->count() > OtherPageMode ? m_stack->widget(OtherPageMode) : nullptr;
}

// A page on its way out leaves the stack at once: left in it until the
// event loop deletes it, it would slide back to index 4 when the page
// before it goes, and a launcher could take it up again just before its
// deletion.
void DCController::dropPage(QWidget* page)
{
    m_stack->removeWidget(page);
    page->deleteLater();
}

void DCController::setOtherWidget(QWidget* page)
{
    QWidget* old = otherPage();
    // Showing the same page again must not reach dropPage, which would delete the very page asked
    // for.
    if (page == old) {
        m_stack->setCurrentIndex(OtherPageMode);
        return;
    }
    // The new page goes in at 4 and pushes the old one to 5. It is made current before the old one
    // is removed, so the stack never falls back to one of the views in between.
    m_stack->insertWidget(OtherPageMode, page);
    m_stack->setCurrentIndex(OtherPageMode);
    if (old)
        dropPage(old);
}

void DCController::showDbSyncUi()
{
    setController(nullptr);
    auto* page = new QWidget;
    // The form only holds pointers; setupUi makes the widgets children of the page, so they
    // outlive this local.
    Ui_DbSync form;
    form.setupUi(page);
    setOtherWidget(page);
}

void DCController::showDCMainWindowMessage(QString text)
{
    setController(nullptr);
    auto* page = new QWidget;
    Ui_DCMainWindowMessage form;
    form.setupUi(page);
    form.message->setText(tr("%1").arg(text));
    setOtherWidget(page);
}

void DCController::onControllerDestroyed(QObject* controller)
{
    if (controller != m_viewController)
        return;
    // The object is already in its QObject destructor. Cleared first, the pointer keeps
    // setController from asking it for its view state or deleting it a second time.
    m_viewController = nullptr;
    setController(nullptr);
}

void DCController::onViewClicked(QModelIndex index)
{
    if (m_viewController)
        m_viewController->onClicked(index);
}

void DCController::drillIntoGridView(QModelIndex index)
{
    // The signal counts only while the grid is the current mode.
    if (m_viewMode == GridMode && m_viewController)
        m_viewController->onDoubleClicked(index);
}

// --- view state

void DCController::saveViewState()
{
    if (!m_viewController)
        return;
    QVariantMap state;
    // The row at the top left corner of the view, or -1 when no row is there, as in an empty list.
    state.insert(LIST_SCROLL, m_listView->indexAt(QPoint(0, 0)).row());
    state.insert(IMAGE_SCROLL, m_imageListView->indexAt(QPoint(0, 0)).row());
    state.insert(GRID_SCROLL, QVariant::fromValue<float>(m_gridView->scrollPercent()));
    Settings::setValue<QVariant>(viewStateKey(m_viewController->viewStateId()), state);
}

void DCController::restoreViewState()
{
    if (!m_viewController)
        return;
    const QVariantMap state
        = Settings::getValue<QVariant>(viewStateKey(m_viewController->viewStateId())).toMap();
    // A view lays out its new model's rows only later, and until then its
    // scroll range would cut the position short: the rows are laid out first.
    if (state.contains(LIST_SCROLL) && m_listView->model()) {
        const int row = state.value(LIST_SCROLL).toInt();
        m_listView->doItemsLayout();
        m_listView->scrollTo(m_listView->model()->index(row, 1), QAbstractItemView::PositionAtTop);
    }
    if (state.contains(IMAGE_SCROLL) && m_imageListView->model()) {
        const int row = state.value(IMAGE_SCROLL).toInt();
        m_imageListView->doItemsLayout();
        m_imageListView->scrollTo(m_imageListView->model()->index(row, 0),
                                  QAbstractItemView::PositionAtTop);
    }
    if (state.contains(GRID_SCROLL))
        m_gridView->setScrollPercent(state.value(GRID_SCROLL).toFloat());
}

// --- search and TuneIn account

void DCController::search(QString text)
{
    // Kept even without a controller, for setController to pass on. An empty text still reaches
    // the current controller, but is not handed to later ones.
    m_searchTerm = text;
    if (m_viewController)
        m_viewController->onSearch(text);
}

void DCController::signInTuneIn(const QString& user, const QString& password)
{
    // The result comes back through onTuneInSignInCompleted, connected in the constructor. The
    // account controller is a shared instance, so a sign-in started elsewhere is reported by the
    // same signal.
    RadioTimeController::instance()->signIn(user, password);
}

void DCController::signOutTuneIn()
{
    RadioTimeController::instance()->signOut();
}

void DCController::onTuneInSignInCompleted(bool success)
{
    emit tuneInSignInCompleted(success);
}

void DCController::onTuneInSignOutCompleted(bool success)
{
    emit tuneInSignOutCompleted(success);
}
