/*
 * Lays out a wizard frame in two levels: a horizontal layout for the picture, the line and the
 * right side, and within the right side a vertical one for the page area and the buttons. The page
 * area is left as an empty frame without a layout, ready to receive content. The buttons are
 * created but not connected.
 */
#include "Ui_FirstRunShell.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

void Ui_FirstRunShell::setupUi(QWidget* shell)
{
    shell->setObjectName(QStringLiteral("FirstRunShell"));
    auto* outer = new QHBoxLayout(shell);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    firstRunImage = new QLabel(shell);
    firstRunImage->setObjectName(QStringLiteral("firstRunImage"));
    firstRunImage->setMinimumSize(260, 260);
    firstRunImage->setMaximumSize(260, 260);
    firstRunImage->setScaledContents(true);
    // The fixed 260 pixel square less 40 on each side leaves 180 x 180 for the picture. Scaled
    // contents fill that area exactly, so a picture that isn't square is distorted.
    firstRunImage->setMargin(40);
    outer->addWidget(firstRunImage);

    firstRunLine = new QFrame(shell);
    firstRunLine->setObjectName(QStringLiteral("firstRunLine"));
    firstRunLine->setFrameShape(QFrame::VLine);
    firstRunLine->setFrameShadow(QFrame::Plain);
    firstRunLine->setLineWidth(0);
    // In a taller shell the line stops at 400 pixels and is centred in the height.
    firstRunLine->setMaximumHeight(400);
    outer->addWidget(firstRunLine);

    auto* right = new QVBoxLayout;
    right->setSpacing(5);
    contents = new QFrame(shell);
    contents->setObjectName(QStringLiteral("contents"));
    right->addWidget(contents, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const QMargins defaults = buttons->contentsMargins();
    // Only the top margin stays as the layout had it; the other three become 40.
    buttons->setContentsMargins(40, defaults.top(), 40, 40);
    quit = new QPushButton(QPushButton::tr("Quit"), shell);
    quit->setObjectName(QStringLiteral("quit"));
    buttons->addWidget(quit);
    // The spacer takes the free width, holding Quit at the left and Back and Next at the right.
    buttons->addItem(new QSpacerItem(150, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    firstRunBack = new QPushButton(QPushButton::tr("Back"), shell);
    firstRunBack->setObjectName(QStringLiteral("firstRunBack"));
    buttons->addWidget(firstRunBack);
    firstRunNext = new QPushButton(QPushButton::tr("Next"), shell);
    firstRunNext->setObjectName(QStringLiteral("firstRunNext"));
    firstRunNext->setProperty("color", QStringLiteral("blue"));
    buttons->addWidget(firstRunNext);
    right->addLayout(buttons);

    outer->addLayout(right);
}
