#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariant>

class QNetworkReply;

// One TuneIn directory request made with "&render=json", from its sending
// until its body is there. Held by shared pointer; finished() or failed()
// tells the outcome once.
class RadioTimeResponse : public QObject
{
    Q_OBJECT
public:
    explicit RadioTimeResponse(QNetworkReply* reply);
    ~RadioTimeResponse() override;

    bool isComplete() const { return m_complete; }
    QVariantList body() const { return m_bodyItems; }
    QVariantMap head() const { return m_headMap; }
    QVariant bodyValue(int index, const QString& key) const;
    // 0 until complete, then the whole seconds since the reply finished.
    int ageSeconds() const;

    // Reads an answer body: a JSON object with a "head" object and a
    // "body" list. False (with a warning) for anything else.
    static bool readAnswer(const QByteArray& bytes, QVariantList* body, QVariantMap* head);

signals:
    void finished();
    void failed();

public slots:
    void onNetworkFinished();

private slots:
    void onProgress(qint64 received, qint64 total);

private:
    bool m_complete = false;
    QVariantList m_bodyItems;
    QVariantMap m_headMap;
    // Guarded: the reply's manager may go first and take it along.
    QPointer<QNetworkReply> m_reply;
    QDateTime m_finishedAt;
    qint64 m_maxBytes = 0;
};
