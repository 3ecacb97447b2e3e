#include "inspect/framelistview.h"

#include "inspect/fieldcolumns.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace uwb::inspect {

FrameListView::FrameListView(QWidget *parent)
    : QListView(parent)
{
    updateOpaqueRows();
}

void FrameListView::updateOpaqueRows()
{
    QWidget *area = viewport();
    const QBrush brush = area->palette().brush(area->backgroundRole());
    area->setAttribute(Qt::WA_OpaquePaintEvent,
                       area->autoFillBackground() && brush.style() == Qt::SolidPattern && brush.isOpaque());
}

bool FrameListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        updateOpaqueRows();
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void FrameListView::paintEvent(QPaintEvent *event)
{
    QWidget *area = viewport();
    if (area->testAttribute(Qt::WA_OpaquePaintEvent) && model()) {
        QRegion bare = event->region();
        const auto *rowsDrawn = dynamic_cast<const FrameItemDelegate *>(itemDelegate());
        const int rows = rowsDrawn && rowsDrawn->keepsPictures() ? model()->rowCount() : 0;
        for (QModelIndex index = rows ? indexAt(event->rect().topLeft()) : QModelIndex(); index.isValid();
             index = model()->index(index.row() + 1, 0)) {
            const QRect row = visualRect(index);
            if (row.top() > event->rect().bottom())
                break;
            bare -= row;
        }
        if (!bare.isEmpty()) {
            QPainter painter(area);
            const QBrush brush = area->palette().brush(area->backgroundRole());
            for (const QRect &rect : bare)
                painter.fillRect(rect, brush);
        }
    }
    QListView::paintEvent(event);
}

} // namespace uwb::inspect
