/*
 * Paints a half-dial gauge of one angle, with the value as digits and a source badge. setPitch
 * turns hundredths of a degree into the degrees, presence flag and source text that painting
 * reads, and asks for a repaint only on a change. Painting goes from back to front: dial, guide
 * lines, scale texts, needle, then the texts at the right. The positions are fixed pixel
 * coordinates, so the widget's size does not scale the picture.
 */
#include "position/pitchindicatorwidget.h"

#include "position/positionaccessible.h"
#include "position/positioncore.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr double kCentreX = 54.0;
constexpr double kCentreY = 50.0;
constexpr double kDialRadius = 43.0;
constexpr double kNeedleLength = 38.0;
constexpr double kPi = 3.14159265358979323846;

const QColor kGreyLine(203, 213, 225);
const QColor kGreyFill(226, 232, 240);
const QColor kGreyText(100, 116, 139);

// Degrees run counter-clockwise from the right. Widget y grows downwards, hence the minus: radius
// 43 at 90° gives (54, 7), the top of the dial.
QPointF onCircle(double radius, double degrees)
{
    const double radians = degrees * kPi / 180.0;
    return {kCentreX + radius * std::cos(radians), kCentreY - radius * std::sin(radians)};
}

QFont pixelFont(const QFont &base, int pixels, bool bold)
{
    QFont f(base);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}
} // namespace

PitchIndicatorWidget::PitchIndicatorWidget(QWidget *parent)
    : QWidget(parent)
{
    // Qt keeps a factory once however often it is installed, so several gauges do no harm.
    QAccessible::installFactory(&positionAccessibleFactory);
}

void PitchIndicatorWidget::setPitch(qint32 pitchX100, const QString &source, bool angleSignFlip)
{
    // The members are overwritten below, so the old values are held here for the comparison;
    // m_sourceText still has its old text there.
    const bool wasPresent = m_valuePresent;
    const double oldDegrees = m_degrees;
    if (pitchX100 == uwb::kAngleAbsent) {
        m_valuePresent = false;
        m_degrees = 0.0;
    } else {
        m_valuePresent = true;
        // 1234 becomes 12.34, or -12.34 with the flip.
        m_degrees = static_cast<double>(pitchX100) / 100.0;
        if (angleSignFlip)
            m_degrees = -m_degrees;
        if (m_degrees == 0.0)
            m_degrees = 0.0; // no negative zero: a flipped 0 still reads +0.00°
    }
    // Pushed after every sample: repaint only when something visible changed.
    if (wasPresent == m_valuePresent && oldDegrees == m_degrees && m_sourceText == source)
        return;
    m_sourceText = source;
    update();
}

void PitchIndicatorWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre(kCentreX, kCentreY);
    // Any source other than "Resp" gets the orange accent, an empty one too.
    const QColor accent = m_sourceText == QLatin1String("Resp") ? QColor(37, 99, 235) : QColor(217, 119, 6);

    // Right half-disc from +90° clockwise to −90°.
    QPainterPath dial;
    dial.moveTo(centre);
    // This line ends where the arc starts, at (54, 7); otherwise arcTo would add a joining line of
    // its own.
    dial.lineTo(kCentreX, kCentreY - kDialRadius);
    dial.arcTo(QRectF(kCentreX - kDialRadius, kCentreY - kDialRadius, 2 * kDialRadius, 2 * kDialRadius), 90.0, -180.0);
    dial.closeSubpath();
    QColor fill = m_valuePresent ? accent : kGreyFill;
    fill.setAlpha(m_valuePresent ? 20 : 40);
    p.setPen(QPen(m_valuePresent ? accent.lighter(150) : kGreyLine, 1.3, Qt::SolidLine));
    p.setBrush(fill);
    p.drawPath(dial);

    p.setPen(QPen(kGreyLine, 1.0, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    for (const double theta : {-60.0, -30.0, 0.0, 30.0, 60.0})
        p.drawLine(centre, onCircle(kDialRadius, theta));

    p.setFont(pixelFont(font(), 9, false));
    p.setPen(kGreyText);
    p.drawText(QRectF(102, 1, 34, 13), Qt::AlignCenter, QStringLiteral("+90°"));
    p.drawText(QRectF(105, 43, 22, 13), Qt::AlignCenter, QStringLiteral("0°"));
    p.drawText(QRectF(102, 86, 34, 13), Qt::AlignCenter, QStringLiteral("-90°"));

    if (m_valuePresent) {
        // Only the needle is held to the dial: 95° points straight up while the digits still read
        // +95.00°.
        const QPointF tip = onCircle(kNeedleLength, qBound(-90.0, m_degrees, 90.0));
        QPen needle(accent, 2.3);
        needle.setCapStyle(Qt::RoundCap);
        p.setPen(needle);
        p.drawLine(centre, tip);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(centre, 4.0, 4.0);
        p.drawEllipse(tip, 3.2, 3.2);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(148, 163, 184));
        p.drawEllipse(centre, 3.0, 3.0);
    }

    p.setFont(pixelFont(font(), 14, true));
    p.setPen(QColor(30, 41, 59));
    p.drawText(QRectF(150, 16, 62, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("俯仰角"));

    p.setFont(pixelFont(font(), 26, true));
    if (m_valuePresent) {
        p.setPen(accent);
        // number() writes the minus itself, so only the plus is added.
        const QString text = QStringLiteral("%1%2%3")
                                 .arg(m_degrees >= 0.0 ? QStringLiteral("+") : QString(),
                                      QString::number(m_degrees, 'f', 2), QString(QChar(0x00B0)));
        p.drawText(QRectF(150, 35, 156, 42), Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
        p.setPen(kGreyText);
        p.drawText(QRectF(150, 35, 156, 42), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("--"));
    }

    // The same font measures and draws the badge; the 16 extra pixels leave 8 on each side of the
    // centred text.
    const QFont badgeFont = pixelFont(font(), 11, true);
    p.setFont(badgeFont);
    const QString badge = m_valuePresent ? m_sourceText : QStringLiteral("等待数据");
    const double w = QFontMetricsF(badgeFont).horizontalAdvance(badge);
    const QRectF box(322, 45, w + 16, 21);
    p.setPen(Qt::NoPen);
    p.setBrush(m_valuePresent ? accent.lighter(185) : kGreyFill);
    p.drawRoundedRect(box, 10, 10);
    p.setPen(m_valuePresent ? accent.darker(135) : kGreyText);
    p.drawText(box, Qt::AlignCenter, badge);
}
