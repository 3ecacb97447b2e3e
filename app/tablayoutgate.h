#pragma once

#include <QObject>
#include <QSize>

#include <array>
#include <optional>

class QTabWidget;

// Lets a layout request through to a tab widget only when something the tab widget lays out
// may have changed: its tab bar, its corner widgets, its size or its own size hints. A label
// that changes its text on a page asks every widget above it to lay out again; for the tab
// widget that means placing the same tab bar and pane again and repainting both, many times a
// second while data streams. Owned by the tab widget.
class TabLayoutGate : public QObject
{
public:
    explicit TabLayoutGate(QTabWidget *tabs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Hints {
        QSize hint, minimum;
        bool visible = false;
        bool operator==(const Hints &o) const { return hint == o.hint && minimum == o.minimum && visible == o.visible; }
    };
    struct Layout {
        QSize size;
        Hints tabs, tabBar;
        std::array<Hints, 4> corners;
        bool operator==(const Layout &o) const
        {
            return size == o.size && tabs == o.tabs && tabBar == o.tabBar && corners == o.corners;
        }
    };
    Layout current() const;

    // Compared as a plain object: while it is being destroyed it is no longer a QTabWidget.
    QTabWidget *const m_tabs;
    std::optional<Layout> m_laidOut; // what the tab widget was last laid out for
};
