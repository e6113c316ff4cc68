#pragma once

#include <QWidget>

class QLabel;
class QSlider;

// Edits a gain in decibels with a slider of fixed steps from 0 to the largest
// gain, and shows the gain beside it ("8.5 db"). The slider position is the
// only stored value: the gain is position × step.
class GainEdit : public QWidget
{
    Q_OBJECT
public:
    explicit GainEdit(QWidget* parent = nullptr);

    double value() const;
    // The gain, clamped to 0…maxDb, truncated down to a whole step.
    void setValue(double dB);
    // A gain below 0 or not finite is refused with a warning.
    void setMaxDb(double dB);
    // A step of 0 or less, or not finite, is refused with a warning.
    void setDbStep(double step);
    void updateLabel();

signals:
    void valueChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onSliderChanged(int position);

private:
    bool fitsSlider(double maxDb, double step) const;

    double m_maxDb = 16.0;
    double m_dbStep = 1.0;
    QLabel* m_label;
    QSlider* m_slider;
};
