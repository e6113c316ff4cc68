#pragma once

#include <QObject>

// The key filter of a TuneIn list: Backspace, or Control with Left, asks to
// go back one level. Every event still reaches the list.
class KeyWatcher : public QObject
{
    Q_OBJECT
public:
    explicit KeyWatcher(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void performPop();
};
