#pragma once

// One list of the struct debug page ("全部" or one structure) over the page's held frames: the
// model keeps only the ids of its frames, oldest first, and makes the item texts when a view
// asks for them (the visible rows only).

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

    void appendFrame(qint64 id);
    // Takes the frame out when it is the list's oldest, as trimming always finds it.
    void removeFrame(qint64 id);
    void clearFrames();

private:
    const HeldFrames *m_frames;
    QList<qint64> m_ids;
};

} // namespace uwb::inspect
