/*
 * Builds the playback strip in one pass: setupUi creates the widgets as children of the form,
 * nests the button group in a row and the row in a column, then sets the texts and connects slots
 * by name. The widgets belong to the form, and the members are plain pointers to them, valid once
 * setupUi has run.
 */
#include "Ui_PlaybackControls.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The object name matters twice: the application style sheet selects the button by it, and
// connectSlotsByName looks the button up by it.
QPushButton* button(QWidget* parent, const char* name)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    return b;
}

}

void Ui_PlaybackControls::setupUi(QWidget* PlaybackControls)
{
    // A name the caller has already given the form is kept.
    if (PlaybackControls->objectName().isEmpty())
        PlaybackControls->setObjectName(QStringLiteral("PlaybackControls"));
    PlaybackControls->resize(580, 88);
    PlaybackControls->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    PlaybackControls->setContextMenuPolicy(Qt::NoContextMenu);

    verticalLayout = new QVBoxLayout(PlaybackControls);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // This spacer and its twin at the end both expand, so they share the spare height and the row
    // of controls stays in the middle.
    verticalSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);

    horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));

    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setSizeConstraint(QLayout::SetFixedSize);
    previousButton = button(PlaybackControls, "previousButton");
    horizontalLayout->addWidget(previousButton);
    horizontalSpacer_3 = new QSpacerItem(23, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_3);
    playButton = button(PlaybackControls, "playButton");
    playButton->setMinimumSize(QSize(33, 36));
    // 16777215 is Qt's largest widget size, so the button has a lower limit but no upper one.
    playButton->setMaximumSize(QSize(16777215, 16777215));
    playButton->setStyleSheet(QString());
    playButton->setCheckable(true);
    horizontalLayout->addWidget(playButton);
    horizontalSpacer_4 = new QSpacerItem(14, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_4);
    nextButton = button(PlaybackControls, "nextButton");
    horizontalLayout->addWidget(nextButton);
    horizontalLayout_2->addLayout(horizontalLayout);

    horizontalSpacer = new QSpacerItem(17, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer);
    mute = button(PlaybackControls, "mute");
    mute->setCheckable(true);
    horizontalLayout_2->addWidget(mute);
    volumeSlider = new QSlider(PlaybackControls);
    volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    volumeSlider->setOrientation(Qt::Horizontal);
    volumeSlider->setRange(0, 100);
    volumeSlider->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    volumeSlider->setMinimumSize(QSize(1, 0));
    volumeSlider->setMaximumSize(QSize(300, 16777215));
    volumeSlider->setFocusPolicy(Qt::StrongFocus);
    // Stretch 5 here against 1 for the item at index 4, the spacer after it: the slider takes most
    // of the spare width until it reaches its maximum of 300, and the spacer takes the rest.
    horizontalLayout_2->addWidget(volumeSlider, 5);
    horizontalSpacer_2 = new QSpacerItem(17, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer_2);
    horizontalLayout_2->setStretch(4, 1);
    verticalLayout->addLayout(horizontalLayout_2);

    verticalSpacer_2 = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer_2);

    retranslateUi(PlaybackControls);
    // Has to come last: it finds the children by object name, so each must exist and be named
    // before slots of the form on_playButton_clicked can be connected.
    QMetaObject::connectSlotsByName(PlaybackControls);
}

void Ui_PlaybackControls::retranslateUi(QWidget* PlaybackControls)
{
    PlaybackControls->setWindowTitle(QCoreApplication::translate("PlaybackControls", "Form"));
}
