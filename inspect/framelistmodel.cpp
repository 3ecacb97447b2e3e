/*
 * A list model of rising frame ids that looks each frame up in HeldFrames when a view asks for its
 * text or colour. New ids wait in m_pending until publish trims the front of the list and appends
 * them. Row lookup and trimming are binary searches, so ids added out of order would break both.
 */
#include "inspect/framelistmodel.h"

#include "inspect/heldframes.h"

#include <QBrush>
#include <QColor>

#include <algorithm>

namespace uwb::inspect {

namespace {
const char *const kBadCrcColour = "#b91c1c";
}

FrameListModel::FrameListModel(const HeldFrames *frames, QObject *parent)
    : QAbstractListModel(parent)
    , m_frames(frames)
{
}

int FrameListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant FrameListModel::data(const QModelIndex &index, int role) const
{
    const qint64 id = idAt(index.row());
    if (id < 0 || index.parent().isValid())
        return {};
    if (role == IdRole)
        return id;
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole)
        return {};
    // A frame may have left the held frames while its row still waits for the next publish; it
    // then shows blank.
    const HeldFrame *frame = m_frames->find(id);
    if (!frame)
        return {};
    if (role == Qt::DisplayRole)
        return heldFrameText(*frame);
    if (!frame->crcOk)
        return QBrush(QColor(QString::fromLatin1(kBadCrcColour)));
    return {};
}

int FrameListModel::rowOf(qint64 id) const
{
    // Ids rise along the list.
    const auto found = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id);
    return found != m_ids.cend() && *found == id ? int(found - m_ids.cbegin()) : -1;
}

void FrameListModel::publish(qint64 oldestHeld)
{
    // With ids 3, 4, 5, 6 and oldestHeld 5, stale is 2 and rows 0 to 1 go; the last row passed to
    // Qt is inclusive.
    const auto staleEnd = std::lower_bound(m_ids.cbegin(), m_ids.cend(), oldestHeld);
    if (const int stale = int(staleEnd - m_ids.cbegin()); stale > 0) {
        beginRemoveRows(QModelIndex(), 0, stale - 1);
        m_ids.remove(0, stale);
        endRemoveRows();
    }
    // Pending frames that are already too old never become rows.
    const auto freshBegin = std::lower_bound(m_pending.cbegin(), m_pending.cend(), oldestHeld);
    if (const int fresh = int(m_pending.cend() - freshBegin); fresh > 0) {
        const int row = int(m_ids.size());
        beginInsertRows(QModelIndex(), row, row + fresh - 1);
        for (auto it = freshBegin; it != m_pending.cend(); ++it)
            m_ids.append(*it);
        endInsertRows();
    }
    m_pending.clear();
}

void FrameListModel::clearFrames()
{
    beginResetModel();
    m_ids.clear();
    // Pending ids go too, or the next publish could bring cleared frames back.
    m_pending.clear();
    endResetModel();
}

} // namespace uwb::inspect
