#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

class QLabel;

// Holds a value label in its parent's layout in the label's place. Qt lays out a label's parent
// anew on every new text, and that layout asks its own parent and so on up to the window, even
// when the text's size hints are those already laid out. In a slot the label's new text asks the
// slot alone, and the slot asks its layout only when the label's hints did change; the layout
// sees the label's own hints and policy, so the label gets the place it had.
class LabelSlot : public QWidget
{
public:
    // Puts a slot in `label`'s place in the layout of its parent and the label inside it; null
    // (and the label left as it was) when the parent has no layout holding it.
    static LabelSlot *wrap(QLabel *label);

    // After a new text (or anything else that may change the label's hints).
    void checkHints();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    explicit LabelSlot(QLabel *label);

    QPointer<QLabel> m_label;
    // What the layout was last given.
    mutable QSize m_givenHint;
    mutable QSize m_givenMinimum;
};
