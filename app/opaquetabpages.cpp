/*
 * Learns the pane's colour by drawing the pane into a small image, then fills each page with it
 * ahead of the page's own painting. Two things must agree: pages carry the opaque attribute only
 * while m_colour is valid, and only then does eventFilter() fill them. updatePaneColour() sets
 * both together, and attachPages() has to be called for any page to be covered.
 */
#include "app/opaquetabpages.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>

namespace {

constexpr int kSampleSize = 64;
constexpr int kFrameMargin = 8; // the pane's border lies within this much of its edge

// The inside of the pane as the style draws it, when it is one opaque colour.
QColor flatPaneColour(QTabWidget *tabs)
{
    QImage image(kSampleSize, kSampleSize, QImage::Format_ARGB32_Premultiplied);
    // Starting transparent exposes a style that leaves the middle unpainted: the alpha test below
    // then rejects it.
    image.fill(Qt::transparent);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(tabs);
    option.rect = image.rect();
    option.shape = tabs->tabBar()->shape();
    {
        QPainter painter(&image);
        tabs->style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, tabs);
    }
    const QRgb colour = image.pixel(kFrameMargin, kFrameMargin);
    if (qAlpha(colour) != 255)
        return {};
    // Every pixel from 8 to 55 each way must match, so a gradient or texture gives an invalid
    // colour.
    for (int y = kFrameMargin; y < kSampleSize - kFrameMargin; ++y) {
        for (int x = kFrameMargin; x < kSampleSize - kFrameMargin; ++x) {
            if (image.pixel(x, y) != colour)
                return {};
        }
    }
    return QColor::fromRgba(colour);
}

} // namespace

OpaqueTabPages::OpaqueTabPages(QTabWidget *tabs)
    : QObject(tabs)
    , m_tabs(tabs)
{
    tabs->installEventFilter(this);
}

OpaqueTabPages::~OpaqueTabPages()
{
    // Pages may outlive this object, and without the filter nobody would fill their background.
    setPagesOpaque(false);
}

void OpaqueTabPages::attachPages()
{
    // Undoes the previous call first, so pages no longer in the tab widget are released and a
    // repeated call is harmless.
    setPagesOpaque(false);
    for (const QPointer<QWidget> &page : std::as_const(m_pages)) {
        if (page)
            page->removeEventFilter(this);
    }
    m_pages.clear();
    for (int i = 0; i < m_tabs->count(); ++i) {
        QWidget *page = m_tabs->widget(i);
        page->installEventFilter(this);
        m_pages.append(page);
    }
    updatePaneColour();
}

void OpaqueTabPages::updatePaneColour()
{
    m_colour = flatPaneColour(m_tabs);
    setPagesOpaque(m_colour.isValid());
}

void OpaqueTabPages::setPagesOpaque(bool opaque)
{
    for (const QPointer<QWidget> &page : std::as_const(m_pages)) {
        if (page) {
            // Tells Qt to paint nothing behind the page, which leaves eventFilter() to cover the
            // exposed area.
            page->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
            page->update();
        }
    }
}

bool OpaqueTabPages::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == static_cast<QObject *>(m_tabs)) {
        // The pane follows the palette, the style and whether the window is active.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
            || event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange)
            updatePaneColour();
        return false;
    }
    if (event->type() == QEvent::Paint && m_colour.isValid()) {
        auto *page = static_cast<QWidget *>(watched);
        QPainter painter(page);
        painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), m_colour);
    }
    // The event goes on, so the page paints its own content over the fill.
    return false;
}
