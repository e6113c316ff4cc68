/*
 * Gathers stations by recursion through children and by requests for links. Each requested answer
 * is given to the model to watch, and its entries come back through selectItems. The depth stored
 * per answer limits how far such chains run.
 */
#include "TuneInPresetsSelector.h"

#include "RadioTimeController.h"
#include "TuneInBrowseModel.h"

#include <QDebug>
#include <QVariantMap>

TuneInPresetsSelector::TuneInPresetsSelector(TuneInBrowseModel* model)
    : m_model(model)
{
}

void TuneInPresetsSelector::selectItems(const QVariantList& in, QVariantList& out)
{
    // An answer that followLink did not record counts as depth 0.
    findStations(in, out, m_linkDepth.value(m_model->answerBeingAppended(), 0));
}

void TuneInPresetsSelector::findStations(const QVariantList& in, QVariantList& out, int depth)
{
    for (const QVariant& item : in) {
        const QVariantMap entry = item.toMap();
        if (entry.value(QStringLiteral("item")) == QVariant(QStringLiteral("station")))
            out.append(item);
        else if (entry.value(QStringLiteral("type")) == QVariant(QStringLiteral("link")))
            followLink(entry.value(QStringLiteral("URL")).toString(), depth + 1);
        else if (entry.contains(QStringLiteral("children")))
            findStations(entry.value(QStringLiteral("children")).toList(), out, depth);
    }
}

void TuneInPresetsSelector::followLink(const QString& url, int depth)
{
    // Links in the first answer have depth 1; one found in an answer at depth 4 would be 5 and is
    // dropped. It is not marked as followed, so a shallower link to it still works.
    if (depth > MAX_LINK_DEPTH) {
        qDebug() << "TuneInPresetsSelector: not following a link this deep:" << url;
        return;
    }
    if (m_followedUrls.contains(url))
        return;
    m_followedUrls.insert(url);
    QSharedPointer<RadioTimeResponse> response = RadioTimeController::instance()->browseUrl(url);
    // Stored before watchResponse, which appends a complete answer at once and so re-enters
    // selectItems.
    m_linkDepth.insert(response.data(), depth);
    m_model->watchResponse(response);
}
