#pragma once

#include "RecordingNode.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPair>
#include <QPixmap>
#include <QRectF>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

#include <functional>

// A master in this process for the users' screens: a recording node that
// lists the named users (ids from 1), the first one with a plain avatar of
// the given colour. Other answers are the screen's to script on the node.
struct ScreenUsersMaster
{
    ScreenUsersMaster(const QColor& avatarColour, const QStringList& names)
    {
        clock.start();
        node.reset(new RecordingNode(QStringLiteral("master"), &calls, &clock));
        QImage avatar(64, 64, QImage::Format_ARGB32);
        avatar.fill(avatarColour);
        QBuffer buffer(&avatarPng);
        buffer.open(QIODevice::WriteOnly);
        avatar.save(&buffer, "PNG");
        QVariantList users;
        for (int i = 0; i < names.size(); ++i)
            users << QVariant(QVariantList {i + 1, names.at(i), i == 0 ? QVariant(avatarPng) : QVariant()});
        node->answer(QStringLiteral("getUsers"), users);
    }

    QElapsedTimer clock;
    QList<RecordingNode::Call> calls;
    QSharedPointer<RecordingNode> node;
    QByteArray avatarPng;
};

// Lets the events run until the screen is ready, five seconds at the most.
inline void settleScreenUsers(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// A picture to crop an avatar from: a sky of the given colour and, drawn in
// turn, ellipses of a colour each in their boxes.
inline QPixmap screenUsersLandscape(const QColor& sky, const QVector<QPair<QColor, QRectF>>& ellipses)
{
    QPixmap picture(400, 260);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const auto& ellipse : ellipses) {
        painter.setBrush(ellipse.first);
        painter.drawEllipse(ellipse.second);
    }
    return picture;
}
