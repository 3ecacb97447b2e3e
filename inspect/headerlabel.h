#pragma once

// The struct debug page's frame header: a label whose text changes at every display tick. Its
// layout takes only the height of its size hints (its width is ignored), and that height is the
// same for every single-line Latin-1 text, so the hints are measured once for such texts instead
// of laying out each new text again (it was most of the page's layout work while frames stream).
// A label whose text can be selected keeps it in a text document, laid out again (and painted
// twice) at every new text; this one makes its text selectable only while the mouse is over it
// or some of it is selected, and is a plain label otherwise.

#include <QLabel>

namespace uwb::inspect {

class HeaderLabel : public QLabel
{
public:
    explicit HeaderLabel(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The text can be selected with the mouse (from when the mouse comes over the label).
    void setSelectableByMouse(bool selectable);
    bool isSelectableByMouse() const { return m_selectable; }
    // A new text: any selection goes with the old one.
    void showText(const QString &text);

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool reusesHints() const;

    mutable QSize m_sizeHint;
    mutable QSize m_minimumSizeHint;
    bool m_selectable = false;
};

// A label of a fixed size (the page's counts): its size hints are that size, so a new text is not
// measured again whenever the layout around it is redone (its text changes at every tick).
class FixedSizeLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

} // namespace uwb::inspect
