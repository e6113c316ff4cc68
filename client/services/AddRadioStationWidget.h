#pragma once

#include <QModelIndex>
#include <QStackedWidget>

class DCController;
class InternetCheck;
class PageStack;
class QLabel;
class TuneInBrowseView;

// The TuneIn page: walks the TuneIn directory level by level under bread
// crumbs, searches it, plays a station in the room on a double click. Three
// pages: the error text, the directory browser (a page stack whose bottom
// page is the root level) and the search results. When the root level cannot
// be fetched the page shows the no-internet text and checks the connection
// once a second until it is back, then reloads the root.
class AddRadioStationWidget : public QStackedWidget
{
    Q_OBJECT
public:
    enum Page {
        ErrorPage = 0,
        BrowsePage = 1,
        SearchPage = 2,
    };

    explicit AddRadioStationWidget(DCController* controller);
    ~AddRadioStationWidget() override;

    void showErrorPage(const QString& text);
    // Whether a click in the view counts: the top level or the search results.
    bool canClick(TuneInBrowseView* view) const;
    // Opens the row's link or children as a new level.
    void pushStack(TuneInBrowseView* view, const QModelIndex& index);
    void popStack();
    // Plays the row's station in the controller's room.
    void playStation(TuneInBrowseView* view, const QModelIndex& index);
    void modifySerial(const QString& serial);

    PageStack* pageStack() const { return m_pageStack; }
    TuneInBrowseView* searchView() const { return m_searchView; }
    QLabel* errorLabel() const { return m_errorLabel; }
    InternetCheck* internetCheck() const { return m_internetCheck; }

public slots:
    void showDriller();
    void search(QString query);

private slots:
    void checkInternetConnection();
    void onInternetConnected();
    void showNoInternetUI(QString);
    void showSearch();
    void browse();
    void onDrill(QWidget* page);
    void onSignInCompleted(bool);
    void onSignOutCompleted(bool ok);

private:
    // A view of this page that follows the controller's user.
    TuneInBrowseView* newView();

    PageStack* m_pageStack;
    DCController* m_controller;
    QLabel* m_errorLabel;
    InternetCheck* m_internetCheck;
    TuneInBrowseView* m_searchView;
};
