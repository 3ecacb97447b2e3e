#pragma once

// The struct debug page's frame list. Its rows are copied from opaque pictures (see
// FrameItemDelegate), so the background is filled only where no row is: filling the whole list
// first and covering it with the rows again doubled the pixels written at every tick.

#include <QListView>

namespace uwb::inspect {

class FrameListView : public QListView
{
public:
    explicit FrameListView(QWidget *parent = nullptr);

protected:
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Whether the rows cover what they are drawn on: a background of one opaque colour.
    void updateOpaqueRows();
};

} // namespace uwb::inspect
