#pragma once

// The serial page's receive view: a read-only line view over a bounded line buffer. Only the
// lines on screen are laid out and painted, and only while the view is shown; lines appended
// meanwhile go to the buffer alone. It follows the newest line while scrolled to the bottom; a
// user who scrolled up keeps the same lines on screen while older ones are dropped. A paused
// view holds what it shows while the buffer goes on.

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QElapsedTimer>
#include <QTimer>

#include "link/receivelines.h"

class ReceiveViewAccessText;

class SerialReceiveView : public QAbstractScrollArea, private QAccessible::ActivationObserver
{
    Q_OBJECT

public:
    explicit SerialReceiveView(QWidget *parent = nullptr);
    ~SerialReceiveView() override;

    void setMaximumLineCount(int lines);
    int maximumLineCount() const { return m_lines.capacity(); }
    void appendLine(const QString &line);
    void clear();
    // Exchanges the held lines with `lines`: another module's recent traffic comes on screen
    // (following its newest line) and what was shown goes into `lines`.
    void swapLines(uwb::ReceiveLines &lines);
    // Brings the screen up to the buffer at once instead of at the next repaint tick.
    void sync();

    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // True while the newest line is kept on screen.
    bool isFollowing() const { return m_follow; }

    // Every held line, joined by "\n".
    QString toPlainText() const;
    int lineCount() const { return m_lines.size(); }
    // A held line by its place, 0 the oldest.
    QString line(int index) const;
    // The top line on screen (empty when there is none) and how many lines fit.
    QString firstVisibleLine() const;
    int visibleLineCount() const;
    // Selected lines (whole lines), joined by "\n".
    QString selectedText() const;
    void selectAll();
    void copy() const;

    // The form sets these as it would on a text edit; the view is always read-only.
    void setReadOnly(bool) {}
    bool isReadOnly() const { return true; }
    void setPlaceholderText(const QString &text);
    QString placeholderText() const { return m_placeholder; }

    // The shown lines by number for accessibility clients: [first, end), end one past the newest
    // shown (held back while paused). The revision changes when numbering starts afresh.
    qint64 firstLineNumber() const { return m_lines.first(); }
    qint64 endLineNumber() const { return shownEnd(); }
    const QString &lineText(qint64 number) const { return m_lines.at(number); }
    quint64 revision() const { return m_revision; }
    // The selected lines [from, to], false when none is selected.
    bool selectedLines(qint64 *from, qint64 *to) const;
    void selectLines(qint64 from, qint64 to);
    void clearSelection();
    // Where a line is drawn, in viewport coordinates; null when it is not on screen.
    QRect lineRect(qint64 number) const;
    qint64 lineNumberAt(int y) const { return lineAt(y); }
    int textLeft() const;
    // Mirrors the text for accessibility clients; made when one first asks.
    ReceiveViewAccessText *accessText();
    // True while an accessibility client listens (the bridge switches it).
    bool isAccessibilityActive() const { return m_accessibilityActive; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void paintLines(QPainter &painter, const QRect &exposed);
    qint64 shownEnd() const;
    qint64 topLine() const;
    qint64 lineAt(int y) const;
    int lineHeight() const;
    void scheduleSync();
    void onSyncTimer();
    void syncScreen(bool bars);
    void syncBars();
    void onVerticalScroll(int value);
    void repaintAll();
    bool scrollToShown(qint64 top, qint64 end);

    void accessibleChanged();
    void accessibilityActiveChanged(bool active) override;

    uwb::ReceiveLines m_lines;
    ReceiveViewAccessText *m_accessText = nullptr;
    quint64 m_revision = 0;
    QTimer m_syncTimer;
    QElapsedTimer m_barClock;
    QString m_placeholder;
    qint64 m_top = 0;        // first line on screen while not following
    qint64 m_barFirst = 0;   // oldest line when the scroll bar was last set
    qint64 m_heldEnd = 0;    // one past the last line shown while paused
    qint64 m_anchor = -1;    // selection: first clicked line and the line dragged to
    qint64 m_cursor = -1;
    int m_widest = 0;        // widest line painted so far, for the horizontal range
    int m_widestChars = 0;   // and the most characters of a line measured
    bool m_follow = true;
    bool m_paused = false;
    bool m_syncing = false;
    // What the screen holds once the pending paint is done: the lines from the top on screen to
    // the end shown, drawn at the horizontal offset. Valid only while nothing else was asked.
    qint64 m_screenTop = -1;
    qint64 m_screenEnd = -1;
    QSize m_screenSize;
    int m_screenX = 0;
    bool m_paintPending = false;
    bool m_accessibilityActive = false;
};
