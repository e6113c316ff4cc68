/*
 * Builds two pages in a stacked widget: one with the user and library lists, the other for
 * choosing an avatar. For each page setupUi creates the controls, groups them in rows and installs
 * a vertical layout; only at the end does it add the pages to the stack and the stack to the
 * content widget. Helpers keep names, fonts and list widths uniform across the pages. Nothing here
 * connects signals or switches pages; that is done from outside through the public fields.
 */
#include "Ui_ManageUsers.h"

#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const int MANAGE_USERS_LIST_WIDTH = 200;
// Used for both the view's size and its scene rectangle, so without a transform one scene unit is
// one pixel.
const int MANAGE_USERS_PREVIEW_SIDE = 256;

QLabel* manageUsersHeading(const QString& text, QWidget* page)
{
    auto* heading = new QLabel(text, page);
    // Both pages have a label with this name. A style sheet rule for it therefore reaches both,
    // while findChild by this name returns just one of them.
    heading->setObjectName(QStringLiteral("heading"));
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    heading->setFont(bold);
    return heading;
}

// A tool button without text (the style sheet draws it by its name) with
// its label beside it, appended to row.
QToolButton* manageUsersToolButton(QWidget* page, QHBoxLayout* row, const char* name,
                                   const QString& label)
{
    // The button is created with the page as parent, because the row belongs to no widget yet.
    // Each call appends at the end of the row, so the order of calls is the order from left to
    // right.
    auto* button = new QToolButton(page);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(label);
    button->setAccessibleName(label);
    auto* caption = new QLabel(label, page);
    caption->setBuddy(button);
    row->addWidget(button);
    row->addWidget(caption);
    // Comes on top of the layout's normal spacing, so a caption sits closer to its own button than
    // to the next one.
    row->addSpacing(6);
    return button;
}

QPushButton* manageUsersPushButton(QWidget* page, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, page);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QListView* manageUsersList(QWidget* page, const char* name)
{
    auto* view = new QListView(page);
    view->setObjectName(QString::fromLatin1(name));
    // Only the width is fixed. The height stays free, which lets both lists grow with the dialog.
    view->setFixedWidth(MANAGE_USERS_LIST_WIDTH);
    return view;
}

}

void Ui_ManageUsers::setupUi(QWidget* content)
{
    content->setObjectName(QStringLiteral("ManageUsers"));
    content->setWindowTitle(QWidget::tr("Manage Users"));
    stackedWidget = new QStackedWidget(content);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));

    // The users and their libraries.
    managePage = new QWidget;
    // The page has no parent until the stack takes it over at the end of setupUi. The widgets
    // created on it are its children from the start.
    managePage->setObjectName(QStringLiteral("managePage"));
    auto* explanation = new QLabel(QWidget::tr("Choose your User name and select which libraries "
                                               "you would like to be able to display and use."),
                                   managePage);
    explanation->setWordWrap(true);
    userView = manageUsersList(managePage, "userView");
    sourcesView = manageUsersList(managePage, "sourcesView");

    auto* userButtons = new QHBoxLayout;
    addButton = manageUsersToolButton(managePage, userButtons, "addButton", QWidget::tr("Add new user"));
    removeButton = manageUsersToolButton(managePage, userButtons, "removeButton", QWidget::tr("Remove User"));
    // Added after the last button so that the buttons stay packed at the left of their column.
    userButtons->addStretch();
    auto* avatarRow = new QHBoxLayout;
    avatarButton = manageUsersToolButton(managePage, avatarRow, "avatarButton", QWidget::tr("Change Avatar"));
    avatarRow->addStretch();
    auto* sourceButtons = new QHBoxLayout;
    selectAllButton = manageUsersToolButton(managePage, sourceButtons, "selectAllButton", QWidget::tr("Select All"));
    selectNoneButton = manageUsersToolButton(managePage, sourceButtons, "selectNoneButton", QWidget::tr("Select None"));
    sourceButtons->addStretch();

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QWidget::tr("User"), managePage), 0, 0);
    grid->addWidget(new QLabel(QWidget::tr("Library"), managePage), 0, 1);
    grid->addWidget(userView, 1, 0);
    grid->addWidget(sourcesView, 1, 1);
    grid->addLayout(userButtons, 2, 0);
    grid->addLayout(sourceButtons, 2, 1);
    grid->addLayout(avatarRow, 3, 0);
    // The third column is empty and absorbs spare width, so the two lists of 200 pixels stay next
    // to each other.
    grid->setColumnStretch(2, 1);

    closeButton = manageUsersPushButton(managePage, "closeButton", QWidget::tr("Close"));
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(closeButton);

    auto* manageLayout = new QVBoxLayout(managePage);
    manageLayout->addWidget(manageUsersHeading(QWidget::tr("Manage User"), managePage));
    manageLayout->addWidget(explanation);
    // The grid gets the spare height, and within it the lists take it up; the Close row stays at
    // the bottom.
    manageLayout->addLayout(grid, 1);
    manageLayout->addLayout(closeRow);

    // The avatar of the selected user.
    imagePage = new QWidget;
    imagePage->setObjectName(QStringLiteral("imagePage"));
    imagePreviewView = new QGraphicsView(imagePage);
    imagePreviewView->setObjectName(QStringLiteral("imagePreviewView"));
    imagePreviewView->setFixedSize(MANAGE_USERS_PREVIEW_SIDE, MANAGE_USERS_PREVIEW_SIDE);
    imagePreviewView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    imagePreviewView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    imagePreviewView->setSceneRect(0, 0, MANAGE_USERS_PREVIEW_SIDE, MANAGE_USERS_PREVIEW_SIDE);
    // Alignment matters when the scene is smaller than the view: it then stays in the top left
    // corner instead of being centred.
    imagePreviewView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Smooths pixmaps that are drawn scaled; at their own size it makes no visible difference.
    imagePreviewView->setRenderHint(QPainter::SmoothPixmapTransform);
    addImageButton = manageUsersPushButton(imagePage, "addImageButton", QWidget::tr("Add Image.."));
    clearImageButton = manageUsersPushButton(imagePage, "clearImageButton", QWidget::tr("Clear Image"));
    applyAvatarButton = manageUsersPushButton(imagePage, "applyAvatarButton", QWidget::tr("Apply"));
    avatarCancel = manageUsersPushButton(imagePage, "avatarCancel", QWidget::tr("Cancel"));

    auto* imageButtons = new QVBoxLayout;
    imageButtons->addWidget(addImageButton);
    imageButtons->addWidget(clearImageButton);
    imageButtons->addStretch();
    auto* preview = new QHBoxLayout;
    // A widget of fixed size is centred in a taller row by default; the flag keeps the preview
    // level with the first button.
    preview->addWidget(imagePreviewView, 0, Qt::AlignTop);
    preview->addLayout(imageButtons);
    preview->addStretch();
    auto* endRow = new QHBoxLayout;
    endRow->addStretch();
    endRow->addWidget(avatarCancel);
    endRow->addWidget(applyAvatarButton);

    auto* imageLayout = new QVBoxLayout(imagePage);
    imageLayout->addWidget(manageUsersHeading(QWidget::tr("Choose a New Avatar"), imagePage));
    imageLayout->addLayout(preview);
    imageLayout->addStretch();
    imageLayout->addLayout(endRow);

    // Adding a page makes the stack its parent and owner. The order sets the indexes, managePage 0
    // and imagePage 1, and the first page added becomes the current one, so the dialog opens on
    // the lists.
    stackedWidget->addWidget(managePage);
    stackedWidget->addWidget(imagePage);
    auto* layout = new QVBoxLayout(content);
    // Each page's own layout already has margins; a margin here would add a second border around
    // them.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stackedWidget);
}
