#pragma once

// The receive view as accessibility clients see it: a read-only, multi-line text whose lines are
// the view's shown lines joined by "\n", with the caret after the newest line. The text is
// mirrored only while a client listens, and changes are announced together at most a few
// times a second, so a fast stream does not flood the bus.

#include <QAccessibleWidget>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

class QAccessibleInterface;
class SerialReceiveView;

class ReceiveViewAccessText : public QObject
{
    Q_OBJECT

public:
    static constexpr int kUpdateMs = 250;

    explicit ReceiveViewAccessText(SerialReceiveView *view);

    // The view changed; announced at the next update tick.
    void scheduleUpdate();
    bool isUpdatePending() const { return m_timer.isActive(); }

    // The text as last announced (brought up to the view when nothing is pending).
    const QString &text();
    // Line index of a character offset, and the offset a line starts at.
    int lineOfOffset(int offset);
    int lineStart(int line);
    int lineEnd(int line);
    int lineCount();
    qint64 firstLineNumber();

signals:
    // One announcement per update tick: the characters dropped at the front, then the text
    // added at insertedAt (after the drop).
    void textChanged(int removedChars, int insertedAt, const QString &inserted);

private:
    struct Mirror {
        QString text;
        QVector<int> starts; // offset of each line in text
        qint64 first = 0;
        qint64 end = 0;
        quint64 revision = 0;
        bool valid = false;
    };
    Mirror build() const;
    void ensureCurrent();
    void publish();

    SerialReceiveView *m_view;
    QTimer m_timer;
    Mirror m_mirror;
};

class SerialReceiveViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit SerialReceiveViewAccessible(SerialReceiveView *view);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    SerialReceiveView *view() const;
    ReceiveViewAccessText *mirror() const;
};

QAccessibleInterface *serialReceiveViewAccessibleFactory(const QString &className, QObject *object);
