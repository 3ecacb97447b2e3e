#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>

class QLabel;
class QWidget;

// Value labels whose text changes at every update: when what their parents paint behind a label
// is one flat colour, the label paints that colour itself and is marked opaque, so a new text
// repaints the label alone instead of the group box, the panel and the page behind it. The colour
// is taken again whenever the label or one of its parents is moved, resized or restyled; a label
// with anything else behind it stays as it was.
class OpaqueLabels : public QObject
{
public:
    using QObject::QObject;

    void add(QLabel *label);
    // The colour a label paints behind its text; invalid while it is left transparent.
    QColor backdrop(const QLabel *label) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh(QLabel *label);
    void refreshAll();
    void takeColour(QLabel *label);
    void watchParents(QWidget *widget);

    QHash<const QObject *, QColor> m_colours; // by label
    QList<QPointer<QLabel>> m_labels;
    QList<QPointer<QWidget>> m_parents;
    // Rendering the parents sends them pending move and resize events: those only ask for another round.
    bool m_refreshing = false;
    bool m_refreshAgain = false;
};
