#pragma once

// The struct debug page's frame header: a label whose text changes at every display tick. Its
// layout takes only the height of its size hints (its width is ignored), and that height is the
// same for every single-line Latin-1 text, so the hints are measured once for such texts instead
// of laying out each new text again (it was most of the page's layout work while frames stream).

#include <QLabel>

namespace uwb::inspect {

class HeaderLabel : public QLabel
{
public:
    explicit HeaderLabel(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    bool reusesHints() const;

    mutable QSize m_sizeHint;
    mutable QSize m_minimumSizeHint;
};

} // namespace uwb::inspect
