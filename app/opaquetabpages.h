#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>

class QTabWidget;
class QWidget;

// Paints the pages of a tab widget themselves, with the pane's own flat colour, so that a change
// on a page (a label's new text, a table cell) repaints only the page and not the pane behind it.
// The pane is drawn with the style's frame primitive, which Qt's raster engine fills in pieces on
// its thread pool; a page of the same colour filled in one go looks the same and costs far less.
// Pages are left as they are when the style's pane is not one flat colour. Owned by the tab widget.
class OpaqueTabPages : public QObject
{
public:
    explicit OpaqueTabPages(QTabWidget *tabs);
    ~OpaqueTabPages() override;

    // Takes over the pages the tab widget holds now.
    void attachPages();
    // The colour the pages are painted with; invalid when the pane is not flat.
    QColor paneColour() const { return m_colour; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updatePaneColour();
    void setPagesOpaque(bool opaque);

    // Our parent, so it outlives us; compared as a plain object, since it is no longer a
    // QTabWidget while it is being destroyed.
    QTabWidget *const m_tabs;
    QList<QPointer<QWidget>> m_pages;
    QColor m_colour;
};
