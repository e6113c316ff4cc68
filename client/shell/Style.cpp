/*
 * Wraps Qt's Fusion style and changes two things: focus marks are left out, and the four
 * message-box icons come from resource paths. Whatever is not handled here goes on to QProxyStyle.
 */
#include "Style.h"

#include "ClientResources.h"

#include <QIcon>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>

Style::Style()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    // The icon paths in standardIcon begin with ":/", so they resolve only once the resources
    // holding them are registered.
    initClientResources();
}

Style::~Style() = default;

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
    const QWidget* widget) const
{
    if (element == PE_FrameFocusRect)
        return;
    // Fusion also rings a focused check box's or radio button's indicator;
    // focus shows nowhere in this client.
    if ((element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) && option
        && (option->state & State_HasFocus)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // The option is const and belongs to the caller, so the focus bit is cleared on a
            // copy; the other state bits, such as checked or disabled, are drawn as given.
            QStyleOptionButton unfocused(*button);
            unfocused.state &= ~State_HasFocus;
            QProxyStyle::drawPrimitive(element, &unfocused, painter, widget);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QIcon Style::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
    const QWidget* widget) const
{
    switch (standardIcon) {
    case SP_MessageBoxInformation:
        return QIcon(QPixmap(QStringLiteral(":/icons/message-information")));
    case SP_MessageBoxWarning:
        return QIcon(QPixmap(QStringLiteral(":/icons/message-warning")));
    case SP_MessageBoxCritical:
        return QIcon(QPixmap(QStringLiteral(":/icons/message-critical")));
    case SP_MessageBoxQuestion:
        return QIcon(QPixmap(QStringLiteral(":/icons/message-question")));
    default:
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    }
}
