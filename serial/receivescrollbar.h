#pragma once

// The receive view's vertical scroll bar: it repaints only when what it shows changes, and when
// the style paints every pixel of it, without the widgets behind it. The view moves the bar's
// range and value as lines arrive, which on a tall view moves the slider by less than a pixel for
// many lines, and a repaint of a see-through bar also repaints the frames behind it.

#include <QRect>
#include <QScrollBar>

class ReceiveScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit ReceiveScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What a change of range or value can alter in the picture.
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool empty = false;
        bool operator==(const Look &o) const
        {
            return slider == o.slider && atMinimum == o.atMinimum && atMaximum == o.atMaximum && empty == o.empty;
        }
    };
    Look look() const;
    void updateIfChanged();
    // Opaque only while a picture of the bar over black and over white came out the same.
    void checkCoverage();

    Look m_painted;
    bool m_paintedOnce = false;
    bool m_checkPending = false;
    bool m_coverageStale = true;
    bool m_checkingCoverage = false;
};
