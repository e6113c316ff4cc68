#pragma once

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QWidget;

// The form of the "Music Libraries" page: a stack of the libraries page
// (the rows, the add, remove and report buttons) and the report page (the
// summary, the hint on converting formats and the table of the songs left
// out), over a footer of the page's buttons.
class Ui_ShareMusic
{
public:
    QStackedWidget* stack = nullptr;
    QWidget* librariesPage = nullptr;
    QLabel* musicLibraryHeader = nullptr;
    QLabel* label_6 = nullptr;
    QScrollArea* libraryScroll = nullptr;
    QToolButton* addButton = nullptr;
    QToolButton* addNetButton = nullptr;
    QToolButton* removeButton = nullptr;
    QToolButton* reportButton = nullptr;
    QWidget* reportPage = nullptr;
    QLabel* libraryReportLabel = nullptr;
    QLabel* libraryReportLabel2 = nullptr;
    QLabel* label_4 = nullptr;
    QTableWidget* fileFormatsTable = nullptr;
    QToolButton* returnLibButton = nullptr;
    QLabel* returnLibLabel = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* addNetworkButton = nullptr;
    QPushButton* closeButton = nullptr;
    QPushButton* applyButton = nullptr;

    // Builds the form on the page; the form's own connections: removeButton,
    // addButton, closeButton, reportButton, backButton and returnLibButton to
    // the page's onRemove(), onAdd(), close(), onReport() and onBack().
    void setupUi(QWidget* page);
};
