#pragma once

#include <QObject>
#include <QVariant>

// The receiver of a node's callWithCallback(..., "onAnswer", data): keeps
// each answer and the data it came with (invalid for the one-argument form).
class CallbackReceiver : public QObject
{
    Q_OBJECT
public:
    QVariantList answers;
    QVariantList userData;
public slots:
    void onAnswer(QVariant result)
    {
        answers << result;
        userData << QVariant();
    }
    void onAnswer(QVariant data, QVariant result)
    {
        answers << result;
        userData << data;
    }
};
