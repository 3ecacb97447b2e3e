/*
 * Works out what the ancestors of a label paint behind it and, where that is one opaque colour,
 * fills the label with it before its text is drawn. Adding a label puts an event filter on it and
 * on its ancestors up to the first that paints opaquely. Their show, move, resize and style events
 * lead to a new render of the backdrop, whose colour goes into a hash by label. The paint event
 * then only reads that hash. A flag keeps renders from nesting, because rendering can itself set
 * off such events.
 */
#include "position/opaquelabels.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

namespace {
bool paintsOpaque(const QWidget *widget)
{
    return widget->isWindow() || widget->testAttribute(Qt::WA_OpaquePaintEvent)
           || (widget->autoFillBackground() && widget->palette().brush(widget->backgroundRole()).isOpaque());
}

// What the parents of `label` paint in its place, from the nearest one that paints all of it.
QImage backdropOf(QLabel *label)
{
    // Outermost first, so that each nearer parent is painted over those behind it.
    QList<QWidget *> chain;
    for (QWidget *w = label->parentWidget(); w; w = w->parentWidget()) {
        chain.prepend(w);
        if (paintsOpaque(w))
            break;
    }
    // At the screen's pixel ratio: a backdrop flat at 1:1 may not be at 2:1, and the check costs
    // the label's own pixels.
    const qreal ratio = label->devicePixelRatioF();
    QImage image(label->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    if (chain.isEmpty() || label->size().isEmpty())
        return image;
    QPainter painter(&image);
    for (QWidget *w : std::as_const(chain)) {
        const QRect place(label->mapTo(w, QPoint(0, 0)), label->size());
        QWidget::RenderFlags flags;
        if (w->isWindow() || w->autoFillBackground())
            flags |= QWidget::DrawWindowBackground;
        // Without DrawChildren a parent draws only itself, which keeps the label's own text and
        // its siblings out of the picture.
        w->render(&painter, QPoint(0, 0), QRegion(place), flags);
    }
    return image;
}

QColor flatColour(const QImage &image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return {};
    const QRgb first = image.pixel(0, 0);
    // A see-through pixel means the parents did not fully cover that spot, so the label could not
    // stand in for them.
    if (qAlpha(first) != 255)
        return {};
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != first)
                return {};
        }
    }
    return QColor::fromRgba(first);
}
} // namespace

void OpaqueLabels::add(QLabel *label)
{
    if (!label)
        return;
    m_labels.append(label);
    label->installEventFilter(this);
    watchParents(label->parentWidget());
    refresh(label);
}

QColor OpaqueLabels::backdrop(const QLabel *label) const
{
    return m_colours.value(label);
}

void OpaqueLabels::watchParents(QWidget *widget)
{
    // The walk ends where backdropOf ends: what lies behind an opaque parent cannot show through,
    // so its events do not matter.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        bool known = false;
        for (const QPointer<QWidget> &p : std::as_const(m_parents))
            known = known || p == w;
        if (!known) {
            m_parents.append(w);
            w->installEventFilter(this);
        }
        if (paintsOpaque(w))
            break;
    }
}

void OpaqueLabels::takeColour(QLabel *label)
{
    QColor colour;
    // A hidden label gets an invalid colour, which also clears its opaque mark below; its Show
    // event takes the colour again.
    if (label->isVisible())
        colour = flatColour(backdropOf(label));
    m_colours.insert(label, colour);
    label->setAttribute(Qt::WA_OpaquePaintEvent, colour.isValid());
}

void OpaqueLabels::refresh(QLabel *label)
{
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    takeColour(label);
    // A request made meanwhile does not say for which label, so all are taken again. Three rounds
    // at most, so that events set off by each round cannot keep this looping.
    for (int round = 0; m_refreshAgain && round < 3; ++round) {
        m_refreshAgain = false;
        for (const QPointer<QLabel> &each : std::as_const(m_labels)) {
            if (each)
                takeColour(each);
        }
    }
    m_refreshAgain = false;
    m_refreshing = false;
}

void OpaqueLabels::refreshAll()
{
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    for (const QPointer<QLabel> &label : std::as_const(m_labels)) {
        if (label)
            refresh(label);
    }
}

bool OpaqueLabels::eventFilter(QObject *watched, QEvent *event)
{
    const auto it = m_colours.constFind(watched);
    const bool isLabel = it != m_colours.constEnd();
    switch (event->type()) {
    case QEvent::Paint:
        // The filter runs before the label's own handler, and returning false lets that handler
        // draw the text over this fill.
        if (isLabel && it->isValid()) {
            auto *label = static_cast<QLabel *>(watched);
            QPainter painter(label);
            painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), *it);
        }
        return false;
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::FontChange:
    case QEvent::ParentChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
    case QEvent::LayoutDirectionChange:
        if (isLabel)
            refresh(static_cast<QLabel *>(watched));
        else
            refreshAll();
        return false;
    case QEvent::Hide:
        if (isLabel)
            refresh(static_cast<QLabel *>(watched));
        return false;
    default:
        return false;
    }
}
