// The peer table's cells and columns. Columns are measured only when a row is added or a text
// grows wider than its column, never by re-reading every cell.
#include "position/peertableview.h"

#include "position/peercelldelegate.h"
#include "position/positioncore.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

#include <cmath>
#include <iterator>

namespace {
constexpr int kPeerColumns = 8;
constexpr int kRateColumn = 7;

// The widest texts each column usually carries, so the panel is laid out for them from the start.
const char *const kWidestCellTexts[] = {"0xffff",   "9999.99 m", "-179.99°", "-179.99°",
                                        "-179.99°", "-179.99°",  "-327.68",  "9999.9 Hz"};

QString roleHeaderText(uwb::PeerTableRole role)
{
    if (role == uwb::PeerTableRole::Mixed)
        return QStringLiteral("节点ID"); // tags of an anchor beside anchors of a tag
    return role == uwb::PeerTableRole::Tags ? QStringLiteral("标签ID") : QStringLiteral("基站ID");
}
} // namespace

PeerTableView::PeerTableView(QTableWidget *table, int minimumIntervalMs)
    : m_table(table)
    , m_minimumIntervalMs(minimumIntervalMs)
{
}

void PeerTableView::setup(uwb::PeerTableRole role)
{
    if (!m_table)
        return;
    m_table->setColumnCount(kPeerColumns);
    m_table->setHorizontalHeaderLabels({roleHeaderText(role), QStringLiteral("距离"), QStringLiteral("Resp方位角"),
                                        QStringLiteral("Resp俯仰角"), QStringLiteral("Init方位角"),
                                        QStringLiteral("Init俯仰角"), QStringLiteral("RSSI(dB)"),
                                        QStringLiteral("频率")});
    m_table->setRowCount(0);

    // Most cells change at every update: each is drawn with one text layout, not the style's several.
    m_table->setItemDelegate(new PeerCellDelegate(m_table));
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    // The panel is laid out wide enough for the whole table; narrower (a small window) the table
    // scrolls instead of pushing the window wider.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The item delegate's text margins, plus the grid line and a little air.
    const int margin = m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1;
    m_cellPadding = 2 * margin + (m_table->showGrid() ? 1 : 0) + 6;
    const QFontMetrics metrics = m_table->fontMetrics();
    const int columns = qMin(m_table->columnCount(), int(std::size(kWidestCellTexts)));
    for (int c = 0; c < columns; ++c) {
        const int widest = metrics.horizontalAdvance(QString::fromUtf8(kWidestCellTexts[c])) + m_cellPadding;
        header->resizeSection(c, qMax(header->sectionSizeHint(c), widest));
    }
    updateMinimumWidth();
}

void PeerTableView::showRole(uwb::PeerTableRole role)
{
    if (!m_table || m_table->columnCount() == 0)
        return;
    const QString text = roleHeaderText(role);
    if (QTableWidgetItem *header = m_table->horizontalHeaderItem(0))
        header->setText(text);
    else
        m_table->setHorizontalHeaderItem(0, new QTableWidgetItem(text));
}

void PeerTableView::clearRows()
{
    if (m_table)
        m_table->setRowCount(0);
    m_dueMs = 0;
}

void PeerTableView::showSilentRate(const uwb::PositionPeer &peer)
{
    if (m_table && peer.row >= 0 && peer.row < m_table->rowCount())
        setCell(peer.row, kRateColumn, QStringLiteral("0.0 Hz"));
}

int PeerTableView::writeRow(quint16 mac, uwb::PositionPeer &peer)
{
    if (!m_table)
        return 0;
    if (peer.row < 0 || peer.row >= m_table->rowCount()) {
        peer.row = m_table->rowCount();
        m_table->insertRow(peer.row);
        updateMinimumWidth(); // the row numbers may have grown a digit
    }
    int changed = 0;
    changed += setCell(peer.row, 0, m_nameModules ? uwb::peerOfModuleText(peer.mac, peer.moduleMac) : uwb::macText(mac));
    changed += setCell(peer.row, 1, uwb::distanceText(peer.rowDistanceCm));
    for (int i = 0; i < 4; ++i)
        changed += setCell(peer.row, 2 + i, uwb::angleCellText(peer.rowShown[i]));
    changed += setCell(peer.row, 6, QString::number(static_cast<double>(peer.rowRssiX100) / 100.0, 'f', 2));
    changed += setCell(peer.row, kRateColumn, uwb::rateText(peer.rateHz));
    return changed;
}

bool PeerTableView::setCell(int row, int column, const QString &text)
{
    if (column >= m_table->columnCount())
        return false;
    if (QTableWidgetItem *item = m_table->item(row, column)) {
        if (item->text() == text)
            return false;
        item->setText(text);
    } else {
        m_table->setItem(row, column, new QTableWidgetItem(text));
    }
    fitColumn(column, text);
    return true;
}

void PeerTableView::fitColumn(int column, const QString &text)
{
    QHeaderView *header = m_table->horizontalHeader();
    // Most texts are well within their column; only those that might not are shaped to measure.
    const int bound = m_cellWidthBound.bound(m_table->font(), text);
    if (bound >= 0 && bound + m_cellPadding <= header->sectionSize(column))
        return;
    const int needed = m_table->fontMetrics().horizontalAdvance(text) + m_cellPadding;
    if (needed <= header->sectionSize(column))
        return;
    header->resizeSection(column, needed);
    updateMinimumWidth();
}

void PeerTableView::updateMinimumWidth()
{
    // Wide enough for every column, the row numbers (two digits at least) and a vertical scroll
    // bar, so the panel beside the map is laid out to show the whole table. It is the width the
    // panel prefers, not one it must have: a zero-height spacer beside the table asks for it.
    int width = 2 * m_table->frameWidth() + m_table->horizontalHeader()->length();
    const QHeaderView *rows = m_table->verticalHeader();
    if (!rows->isHidden())
        width += qMax(rows->sizeHint().width(),
                      rows->fontMetrics().horizontalAdvance(QStringLiteral("99")) + m_cellPadding);
    width += m_table->verticalScrollBar()->sizeHint().width();
    if (width == m_width)
        return;
    m_width = width;
    auto *box = m_table->parentWidget() ? qobject_cast<QBoxLayout *>(m_table->parentWidget()->layout()) : nullptr;
    if (!box)
        return;
    if (!m_widthSpacer) {
        m_widthSpacer = new QSpacerItem(width, 0, QSizePolicy::Preferred, QSizePolicy::Fixed);
        box->addSpacerItem(m_widthSpacer);
    }
    m_widthSpacer->changeSize(width, 0, QSizePolicy::Preferred, QSizePolicy::Fixed);
    box->invalidate();
}

int PeerTableView::cellsOnScreen() const
{
    if (!m_table || m_table->rowCount() == 0 || m_table->columnCount() == 0)
        return 0;
    const QWidget *viewport = m_table->viewport();
    const auto lastAt = [](int at, int count) { return at < 0 ? count - 1 : at; };
    const int firstRow = qMax(0, m_table->rowAt(0));
    const int lastRow = lastAt(m_table->rowAt(viewport->height() - 1), m_table->rowCount());
    const int firstColumn = qMax(0, m_table->columnAt(0));
    const int lastColumn = lastAt(m_table->columnAt(viewport->width() - 1), m_table->columnCount());
    return qMax(0, lastRow - firstRow + 1) * qMax(0, lastColumn - firstColumn + 1);
}

int PeerTableView::intervalForCells(int cells) const
{
    return qMax(m_minimumIntervalMs, int(std::ceil(cells * 1000.0 / kCellsPerSecond)));
}

int PeerTableView::updateIntervalMs() const
{
    return intervalForCells(cellsOnScreen());
}

bool PeerTableView::writePendingRows(uwb::PositionModel &model, qint64 nowMs, bool mayWait)
{
    if (mayWait && m_dueMs > 0) {
        // Due half a display interval early: the display's own ticks come about that late.
        const qint64 left = m_dueMs - nowMs;
        if (left > m_minimumIntervalMs / 2 && left <= updateIntervalMs())
            return model.hasPendingRows(); // another display update comes even when the samples stop
    }
    m_dueMs = 0;
    int changed = 0;
    for (const quint16 mac : model.takePendingRows()) {
        uwb::PositionPeer *peer = model.peer(mac);
        if (!peer || !peer->rowPending)
            continue;
        peer->rowPending = false;
        changed += writeRow(mac, *peer);
    }
    // Only an update that changed most of the cells on screen costs the table's whole repaint.
    const int cells = cellsOnScreen();
    const int interval = intervalForCells(cells);
    if (cells > 0 && 2 * changed > cells && interval > m_minimumIntervalMs)
        m_dueMs = nowMs + interval;
    return false;
}
