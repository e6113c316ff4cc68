#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QUuid>
#include <QVariantMap>

class Node;

// Result codes a system message carries, as in HTTP.
enum ErrorCode
{
    ERROR_CODE_OK = 200,
    ERROR_CODE_BAD_REQUEST = 400,
    ERROR_CODE_NOT_FOUND = 404,
    ERROR_CODE_SERVER_ERROR = 500,
};

// A one-shot system message posted to the master ("postMessage"). A message
// that expects an answer waits for the master's "messageAccepted" or
// "messageTimeout" notification, reports it and deletes itself; any other
// is deleted once sent.
class Message : public QObject
{
    Q_OBJECT
public:
    // 0 awaits no answer; every other style awaits one.
    enum Style
    {
        STYLE_NOTICE = 0,
        STYLE_QUESTION = 1,
    };
    enum Priority
    {
        PRIORITY_NORMAL = 0,
        PRIORITY_HIGH = 1,
        PRIORITY_CRITICAL = 2,
    };

    Message();
    ~Message() override;

    void initWithStyle(Message::Style style, QString subject, QString body);
    void setErrorCode(ErrorCode code);
    void setPriority(Message::Priority p);
    void setUser(int user);
    void addChoice(QString name, QString tag, bool isDefault = false);
    void setData(QString key, QVariant value);

    void send(QSharedPointer<Node> master, int timeout = -1);
    void cancel();

    QVariantMap data() const { return m_data; }
    QUuid uuid() const { return m_uuid; }
    bool isDone() const { return m_done; }

signals:
    void response(QString tag);
    void timeout();

private slots:
    void messageAccepted(QString uuid, QString v);
    void messageTimeout(QString uuid);

private:
    void finish();

    bool m_done = false;
    QSharedPointer<Node> m_master;
    QVariantMap m_data;
    QUuid m_uuid;
    bool m_subscribed = false;
};
