#pragma once

#include <QWidget>

class DropDownMenuScene;
class QLabel;

// An entry of the navigation bar's lists: a label of its text that reports
// clicks.
class NavBarEntry : public QWidget
{
    Q_OBJECT
public:
    // The scene is not kept.
    NavBarEntry(DropDownMenuScene* scene, const QString& text);

    QString text() const;

public slots:
    void onClicked();

signals:
    void clicked();
    void clicked(NavBarEntry* entry);

private:
    QLabel* label;
};
