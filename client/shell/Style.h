#pragma once

#include <QProxyStyle>

// The client's widget style: Fusion, showing focus nowhere, with the
// compiled-in message-box icons. Installed by the client's start-up before
// any widget exists; the application style sheet draws over it.
class Style : public QProxyStyle
{
    Q_OBJECT
public:
    Style();
    ~Style() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
};
