#include "GainEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <climits>
#include <cmath>

GainEdit::GainEdit(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setAttribute(Qt::WA_StyleSheet);
    m_slider = new QSlider(this);
    m_slider->setObjectName(QStringLiteral("gainSlider"));
    m_slider->setOrientation(Qt::Horizontal);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("gainLabel"));
    layout->addWidget(m_slider, 0);
    layout->addWidget(m_label, 0);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_slider, &QSlider::valueChanged, this, &GainEdit::onSliderChanged);
}

double GainEdit::value() const
{
    return m_slider->value() * m_dbStep;
}

void GainEdit::setValue(double dB)
{
    // Players report their gains; clamping first keeps a stray value (1e300,
    // an infinity) from being converted to an int it does not fit.
    if (std::isnan(dB)) {
        qWarning("GainEdit::setValue: not a number, the gain stays %g", value());
    } else {
        const double gain = std::max(0.0, std::min(dB, m_maxDb));
        m_slider->setValue(int(gain / m_dbStep));
    }
    updateLabel();
}

bool GainEdit::fitsSlider(double maxDb, double step) const
{
    // The slider's maximum is a whole number of steps that must fit an int.
    return maxDb / step < double(INT_MAX);
}

void GainEdit::setMaxDb(double dB)
{
    if (!std::isfinite(dB) || dB < 0 || !fitsSlider(dB, m_dbStep)) {
        qWarning("GainEdit::setMaxDb: %g refused, the largest gain stays %g", dB, m_maxDb);
        return;
    }
    m_maxDb = dB;
    m_slider->setMaximum(qRound(m_maxDb / m_dbStep));
}

void GainEdit::setDbStep(double step)
{
    // A step of 0 would make the slider's maximum an infinity.
    if (!std::isfinite(step) || step <= 0 || !fitsSlider(m_maxDb, step)) {
        qWarning("GainEdit::setDbStep: %g refused, the step stays %g", step, m_dbStep);
        return;
    }
    m_dbStep = step;
    m_slider->setMaximum(qRound(m_maxDb / m_dbStep));
}

void GainEdit::updateLabel()
{
    m_label->setText(tr("%1 db").arg(value(), 0, 'f', 1, QLatin1Char(' ')));
}

void GainEdit::onSliderChanged(int)
{
    updateLabel();
    emit valueChanged();
}

void GainEdit::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
