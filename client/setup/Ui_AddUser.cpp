/*
 * Builds the widget tree of a page for adding users: setupUi creates the controls as children of
 * the given page, keeps the interactive ones in public fields and then arranges everything in
 * nested layouts. The page owns the widgets, so the fields are plain pointers: null until setupUi
 * has run, dangling once the page is deleted. No signals are connected here. The page must come
 * without a layout, because a widget accepts only one.
 */
#include "Ui_AddUser.h"

#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A tool button without text: the style sheet draws it by its name.
QToolButton* addUserToolButton(QWidget* page, const char* name, const QString& label)
{
    auto* button = new QToolButton(page);
    button->setObjectName(QString::fromLatin1(name));
    // addUserButtonRow later reads the tool tip back as the visible caption, so a change here
    // changes both.
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

// Two tool buttons, each with its label beside it.
QHBoxLayout* addUserButtonRow(QToolButton* first, QToolButton* second)
{
    auto* row = new QHBoxLayout;
    for (QToolButton* button : {first, second}) {
        // The row has no parent widget yet, so the caption takes the button's parent and lands on
        // the same page.
        auto* label = new QLabel(button->toolTip(), button->parentWidget());
        label->setBuddy(button);
        row->addWidget(button);
        row->addWidget(label);
        row->addSpacing(8);
    }
    row->addStretch();
    return row;
}

}

void Ui_AddUser::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("AddUser"));
    page->setWindowTitle(QWidget::tr("Create a User"));

    auto* heading = new QLabel(QWidget::tr("Create User"), page);
    heading->setObjectName(QStringLiteral("heading"));
    QFont bold = heading->font();
    bold.setBold(true);
    // font() gives a copy, so the change counts only after setFont. A 10 point font becomes 14
    // points.
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    heading->setFont(bold);
    auto* recommends = new QLabel(QWidget::tr("Orvane recommends that you create a user name now."), page);
    auto* explanation = new QLabel(
        QWidget::tr("Once you have your system set up and many peoples' libraries are accessed by "
                    "Orvane; you can go to System - Manage Users and choose which libraries you "
                    "would like to see when you choose your user name."),
        page);
    explanation->setWordWrap(true);

    userView = new QListView(page);
    userView->setObjectName(QStringLiteral("userView"));
    userView->setFixedSize(222, 222);

    addUserImagePreviewView = new QGraphicsView(page);
    addUserImagePreviewView->setObjectName(QStringLiteral("addUserImagePreviewView"));
    addUserImagePreviewView->setFixedSize(222, 222);
    addUserImagePreviewView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    addUserImagePreviewView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a frame one pixel wide, the 222 pixel view has 222 - 2 = 220 pixels inside, so the
    // scene fits exactly and one scene unit is one pixel.
    addUserImagePreviewView->setSceneRect(0, 0, 220, 220);
    addUserImagePreviewView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    addUserImagePreviewView->setRenderHint(QPainter::SmoothPixmapTransform);

    addButton = addUserToolButton(page, "addButton", QWidget::tr("Add new user"));
    removeButton = addUserToolButton(page, "removeButton", QWidget::tr("Remove user"));
    avatarButton = addUserToolButton(page, "avatarButton", QWidget::tr("Load Avatar"));
    removeAvatarButton = addUserToolButton(page, "removeAvatarButton", QWidget::tr("Clear Avatar"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QWidget::tr("User"), page), 0, 0);
    grid->addWidget(new QLabel(QWidget::tr("Avatar"), page), 0, 1);
    grid->addWidget(userView, 1, 0);
    grid->addWidget(addUserImagePreviewView, 1, 1);
    grid->addLayout(addUserButtonRow(addButton, removeButton), 2, 0);
    grid->addLayout(addUserButtonRow(avatarButton, removeAvatarButton), 2, 1);
    // Column 2 holds nothing and takes the surplus width, which keeps the two fixed squares side
    // by side at the left.
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading);
    layout->addWidget(recommends);
    layout->addWidget(explanation);
    layout->addLayout(grid);
    layout->addStretch();
}
