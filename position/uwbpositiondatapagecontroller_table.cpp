// The status panel's sizing: peer table columns that fit their texts and a quality line that
// elides. Columns are measured only when a row is added or a text grows wider than its column,
// never by re-reading every cell.
#include "position/uwbpositiondatapagecontroller.h"

#include "position/peercelldelegate.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

#include <cmath>

#include <iterator>

namespace {
// The widest texts each column usually carries, so the panel is laid out for them from the start.
const char *const kWidestCellTexts[] = {"0xffff",   "9999.99 m", "-179.99°", "-179.99°",
                                        "-179.99°", "-179.99°",  "-327.68",  "9999.9 Hz"};

int tableIntervalForCells(int cells)
{
    return qMax(UwbPositionDataPageController::kDisplayIntervalMs,
                int(std::ceil(cells * 1000.0 / UwbPositionDataPageController::kTableCellsPerSecond)));
}
} // namespace

void UwbPositionDataPageController::setupTableColumns()
{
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
    updateTableMinimumWidth();
}

void UwbPositionDataPageController::fitColumn(int column, const QString &text)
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
    updateTableMinimumWidth();
}

void UwbPositionDataPageController::updateTableMinimumWidth()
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
    if (width == m_tableWidth)
        return;
    m_tableWidth = width;
    auto *box = m_table->parentWidget() ? qobject_cast<QBoxLayout *>(m_table->parentWidget()->layout()) : nullptr;
    if (!box)
        return;
    if (!m_tableWidthSpacer) {
        m_tableWidthSpacer = new QSpacerItem(width, 0, QSizePolicy::Preferred, QSizePolicy::Fixed);
        box->addSpacerItem(m_tableWidthSpacer);
    }
    m_tableWidthSpacer->changeSize(width, 0, QSizePolicy::Preferred, QSizePolicy::Fixed);
    box->invalidate();
}

void UwbPositionDataPageController::setQualityText(const QString &text)
{
    m_qualityFullText = text;
    if (!m_tagQualityLabel)
        return;
    if (m_tagQualityLabel->toolTip() != text)
        m_tagQualityLabel->setToolTip(text);
    elideQualityText();
}

void UwbPositionDataPageController::elideQualityText()
{
    if (!m_tagQualityLabel)
        return;
    // A label nobody sees keeps the whole text; it is elided when shown or resized.
    QString shown = m_qualityFullText;
    if (m_tagQualityLabel->isVisible())
        shown = m_tagQualityLabel->fontMetrics().elidedText(m_qualityFullText, Qt::ElideRight,
                                                           m_tagQualityLabel->contentsRect().width());
    setLabel(m_tagQualityLabel, shown);
}

int UwbPositionDataPageController::cellsOnScreen() const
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

int UwbPositionDataPageController::tableUpdateIntervalMs() const
{
    return tableIntervalForCells(cellsOnScreen());
}

void UwbPositionDataPageController::writePendingRows(bool mayWait)
{
    if (mayWait && m_tableDueMs > 0) {
        // Due half a display interval early: the display's own ticks come about that late.
        const qint64 left = m_tableDueMs - now();
        if (left > kDisplayIntervalMs / 2 && left <= tableUpdateIntervalMs()) {
            // Another display update comes even when the samples stop.
            if (m_model.hasPendingRows())
                scheduleDisplay();
            return;
        }
    }
    m_tableDueMs = 0;
    int changed = 0;
    for (const quint16 mac : m_model.takePendingRows()) {
        uwb::PositionPeer *peer = m_model.peer(mac);
        if (!peer || !peer->rowPending)
            continue;
        peer->rowPending = false;
        changed += writePeerRow(mac, *peer);
    }
    // Only an update that changed most of the cells on screen costs the table's whole repaint.
    const int cells = cellsOnScreen();
    const int interval = tableIntervalForCells(cells);
    if (cells > 0 && 2 * changed > cells && interval > kDisplayIntervalMs)
        m_tableDueMs = now() + interval;
}
