#pragma once

// One list of the struct debug page ("全部" or one structure) over the page's held frames: the
// model keeps only the ids of its frames, oldest first, and makes the item texts when a view
// asks for them (the visible rows only). Frames join and leave the views in batches: a row
// inserted or removed one at a time costs the views and the selection more than the frame
// itself, hundreds of times a second.

#include <QAbstractListModel>
#include <QList>

namespace uwb::inspect {

class HeldFrames;

class FrameListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int IdRole = Qt::UserRole;

    FrameListModel(const HeldFrames *frames, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    qint64 idAt(int row) const { return row >= 0 && row < m_ids.size() ? m_ids.at(row) : -1; }
    // Row of a frame, -1 when the list does not hold it.
    int rowOf(qint64 id) const;

    // A frame for the next publish(); ids must rise.
    void appendPending(qint64 id) { m_pending.append(id); }
    // Shows the views the list's frames: the rows of frames older than oldestHeld are removed and
    // the pending frames join the end, one change of each kind.
    void publish(qint64 oldestHeld);
    void clearFrames();

private:
    const HeldFrames *m_frames;
    QList<qint64> m_ids;
    QList<qint64> m_pending;
};

} // namespace uwb::inspect
