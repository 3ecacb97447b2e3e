#pragma once

#include <QString>
#include <QWidget>

// A half-dial gauge of the current pitch: +90° up, 0° right, −90° down, with the value in large
// digits and a badge naming its source ("Resp" or "Init").
class PitchIndicatorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PitchIndicatorWidget(QWidget *parent = nullptr);

    // pitchX100 in hundredths of a degree or the absent marker; the gauge applies the flip itself.
    void setPitch(qint32 pitchX100, const QString &source, bool angleSignFlip);

    bool hasValue() const { return m_valuePresent; }
    double valueDeg() const { return m_degrees; }
    QString source() const { return m_sourceText; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_valuePresent = false;
    double m_degrees = 0.0;
    QString m_sourceText;
};
