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
    void paintEvent(QPaintEvent *event) override;

private:
    bool rowsCopied() const;
};

} // namespace uwb::inspect
