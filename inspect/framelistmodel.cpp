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

void FrameListModel::appendFrame(qint64 id)
{
    const int row = int(m_ids.size());
    beginInsertRows(QModelIndex(), row, row);
    m_ids.append(id);
    endInsertRows();
}

void FrameListModel::removeFrame(qint64 id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_ids.remove(row);
    endRemoveRows();
}

void FrameListModel::clearFrames()
{
    beginResetModel();
    m_ids.clear();
    endResetModel();
}

} // namespace uwb::inspect
