/*
 * Runs the TuneIn page, which switches between an error text, a stack of browse levels and a
 * search view. browse returns the stack to its root and reloads it, and pushStack adds a level for
 * a clicked row. When the root reports an error, the error page is shown and the internet check
 * started; its connected signal leads back to browse. Clicks count only from the top level or the
 * search view.
 */
#include "AddRadioStationWidget.h"

#include "DCController.h"
#include "InternetCheck.h"
#include "PageStack.h"
#include "RadioTimeController.h"
#include "Room.h"
#include "TuneInBrowseView.h"
#include "TuneInRoles.h"
#include "TuneInStation.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const char* const TUNEIN_NO_INTERNET_TEXT
    = "TuneIn requires that you are able to access the internet. \n \n Please move within range "
      "of your wireless network,\n use a wired network connection, or check your network settings.";

}

AddRadioStationWidget::AddRadioStationWidget(DCController* controller)
    : m_pageStack(nullptr)
    , m_controller(controller)
    , m_errorLabel(nullptr)
    , m_internetCheck(new InternetCheck(QStringLiteral("AddRadioStationWidget"), this))
    , m_searchView(nullptr)
{
    connect(m_internetCheck, &InternetCheck::connected, this,
            &AddRadioStationWidget::onInternetConnected);
    connect(controller, &DCController::tuneInSignInCompleted, this,
            &AddRadioStationWidget::onSignInCompleted);
    connect(controller, &DCController::tuneInSignOutCompleted, this,
            &AddRadioStationWidget::onSignOutCompleted);
    RadioTimeController::instance()->fetchGenres();

    auto* root = new TuneInBrowseView(this);
    root->setProperty("PageName", tr("TuneIn"));
    connect(root, &TuneInBrowseView::error, this, &AddRadioStationWidget::showNoInternetUI);
    // The root level failing is what tells the page that the internet may be
    // gone: the check then brings the directory back once it answers.
    connect(root, &TuneInBrowseView::error, this, &AddRadioStationWidget::checkInternetConnection);
    root->setController(controller);

    m_pageStack = new PageStack;
    // The root must be on the stack before browse runs, since browse fetches it from position 0
    // and uses it without a test.
    m_pageStack->pushPage(root);
    browse();
    // Brings the stack to the front when its page changes. pushStack doesn't switch pages itself,
    // so a level opened from a search result relies on this to become visible.
    connect(m_pageStack, &PageStack::pageChanged, this, &AddRadioStationWidget::showDriller);

    auto* errorPage = new QWidget;
    auto* errorLayout = new QVBoxLayout(errorPage);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(0);
    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName(QStringLiteral("tuneinErrorLabel"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(m_errorLabel, 0, Qt::AlignCenter);

    m_searchView = newView();

    // The pages are selected by index, so the order in which they are added must match the page
    // constants used with setCurrentIndex.
    addWidget(errorPage);
    addWidget(m_pageStack);
    addWidget(m_searchView);
}

AddRadioStationWidget::~AddRadioStationWidget() = default;

TuneInBrowseView* AddRadioStationWidget::newView()
{
    auto* view = new TuneInBrowseView(this);
    view->setController(m_controller);
    return view;
}

void AddRadioStationWidget::showDriller()
{
    setCurrentIndex(BrowsePage);
}

void AddRadioStationWidget::showSearch()
{
    setCurrentIndex(SearchPage);
}

void AddRadioStationWidget::browse()
{
    showDriller();
    // Relies on popAll leaving the bottom page in place, as the next line takes it as the root to
    // reload.
    m_pageStack->popAll();
    auto* root = qobject_cast<TuneInBrowseView*>(m_pageStack->nthItem(0));
    RadioTimeController* tuneIn = RadioTimeController::instance();
    root->setRoot(tr("TuneIn Radio"),
                  tuneIn->browseUrl(tuneIn->makeUrl(QStringLiteral("/Browse.ashx?id="), QString())));
}

void AddRadioStationWidget::search(QString query)
{
    // Clearing the search goes back to the level that was open before; the stack is neither
    // emptied nor reloaded.
    if (query.isEmpty()) {
        showDriller();
        return;
    }
    showSearch();
    m_searchView->setSearch(tr("Search Results"), RadioTimeController::instance()->search(query));
}

void AddRadioStationWidget::showNoInternetUI(QString)
{
    showErrorPage(QString::fromLatin1(TUNEIN_NO_INTERNET_TEXT));
}

void AddRadioStationWidget::showErrorPage(const QString& text)
{
    m_errorLabel->setText(text);
    setCurrentIndex(ErrorPage);
}

void AddRadioStationWidget::checkInternetConnection()
{
    m_internetCheck->start();
}

// Asks for the genres again and reloads the root. If the root fails once more, its error signal
// shows the error page and starts the check anew, so the cycle repeats until the directory loads.
void AddRadioStationWidget::onInternetConnected()
{
    RadioTimeController::instance()->fetchGenres();
    showDriller();
    browse();
}

// Refuses clicks from levels that are covered by another. With levels A and B on the stack, B on
// top, only B and the search view may act.
bool AddRadioStationWidget::canClick(TuneInBrowseView* view) const
{
    return view == m_pageStack->top() || view == m_searchView;
}

// Opens the level behind a row. A link is loaded from its address, and this is tested first, so a
// link row's children are ignored. Other rows with children show those directly, and a row with
// neither opens nothing.
void AddRadioStationWidget::pushStack(TuneInBrowseView* view, const QModelIndex& index)
{
    if (!canClick(view))
        return;
    const QString text = index.data(TuneInRoles::TextRole).toString();
    if (index.data(TuneInRoles::TypeRole).toString() == QLatin1String("link")) {
        auto* level = new TuneInBrowseView(this);
        level->setRoot(text, RadioTimeController::instance()->browseUrl(
                                 index.data(TuneInRoles::UrlRole).toString()));
        level->setController(m_controller);
        m_pageStack->pushPage(level);
        return;
    }
    const QVariant children = index.data(TuneInRoles::ChildrenRole);
    if (!children.isNull()) {
        auto* level = new TuneInBrowseView(this);
        // No address is given here: the rows are already in the clicked index and are handed over
        // by setContents.
        level->setRoot(text, {});
        level->setController(m_controller);
        level->setContents(children.toList());
        m_pageStack->pushPage(level);
    }
}

void AddRadioStationWidget::popStack()
{
    m_pageStack->pop();
}

void AddRadioStationWidget::onDrill(QWidget* page)
{
    m_pageStack->pushPage(page);
}

void AddRadioStationWidget::playStation(TuneInBrowseView* view, const QModelIndex& index)
{
    if (!canClick(view))
        return;
    // A row without a guide id (no station) plays nothing.
    if (!index.data(TuneInRoles::GuideIdRole).isValid())
        return;
    // The stream description is built from the row's own data, so the station's details need no
    // further request here.
    m_controller->room()->playStream(TuneInStation::streamDescription(index));
}

// Reloads the directory whatever the result of signing in, unlike signing out, which does so only
// on success.
void AddRadioStationWidget::onSignInCompleted(bool)
{
    browse();
}

void AddRadioStationWidget::onSignOutCompleted(bool ok)
{
    if (ok)
        browse();
}

void AddRadioStationWidget::modifySerial(const QString& serial)
{
    // Goes through the covered levels as well, since they come back into view when the ones above
    // are popped. Pages pushed through onDrill may be of another type and are passed over.
    for (int depth = 0; depth < m_pageStack->depth(); ++depth) {
        if (auto* view = qobject_cast<TuneInBrowseView*>(m_pageStack->nthItem(depth)))
            view->modifySerial(serial);
    }
}
