#include "inspect/framelistview.h"

#include "inspect/fieldcolumns.h"

#include <QPaintEvent>
#include <QPainter>

namespace uwb::inspect {

FrameListView::FrameListView(QWidget *parent)
    : QListView(parent)
{
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, rowsCopied());
}

bool FrameListView::rowsCopied() const
{
    const auto *rows = dynamic_cast<const FrameItemDelegate *>(itemDelegate());
    return rows && rows->keepsPictures() && ItemPictures::copiesRowsOn(viewport());
}

void FrameListView::paintEvent(QPaintEvent *event)
{
    QWidget *area = viewport();
    const bool copied = rowsCopied();
    // While the viewport paints no background of its own, the region is filled here: all of it,
    // or where no row covers it with its picture.
    if (area->testAttribute(Qt::WA_OpaquePaintEvent)) {
        QRegion bare = event->region();
        const int bottom = event->rect().bottom();
        for (QModelIndex index = copied && model() ? indexAt(event->rect().topLeft()) : QModelIndex(); index.isValid();
             index = model()->index(index.row() + 1, 0)) {
            const QRect row = visualRect(index);
            if (row.top() > bottom)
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
    // For the next paint (the palette, the delegate or the screen may have changed).
    area->setAttribute(Qt::WA_OpaquePaintEvent, copied);
}

} // namespace uwb::inspect
