#pragma once

#include <QObject>

// Asked to refresh what it knows of the network's configurations, it answers
// updateCompleted() on the next turn of the event loop: whoever listens reads
// the interfaces itself (isThereAValidInterface), so there is nothing to
// gather beforehand.
class NetworkConfigurationProbe : public QObject
{
    Q_OBJECT
public:
    explicit NetworkConfigurationProbe(QObject* parent = nullptr);

public slots:
    void updateConfigurations();

signals:
    void updateCompleted();
};
