#pragma once

class QHBoxLayout;
class QPushButton;
class QSlider;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

// The transport strip's form: previous, play/pause and next in a fixed-size
// group, then the mute button and the volume slider, centred vertically.
// Its look comes from the application style sheet, by object name.
class Ui_PlaybackControls
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* previousButton = nullptr;
    QSpacerItem* horizontalSpacer_3 = nullptr;
    QPushButton* playButton = nullptr;
    QSpacerItem* horizontalSpacer_4 = nullptr;
    QPushButton* nextButton = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* mute = nullptr;
    QSlider* volumeSlider = nullptr;
    QSpacerItem* horizontalSpacer_2 = nullptr;
    QSpacerItem* verticalSpacer_2 = nullptr;

    void setupUi(QWidget* PlaybackControls);
    void retranslateUi(QWidget* PlaybackControls);
};
