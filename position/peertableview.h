#pragma once

// The position page's peer table: one row per peer with its newest values, columns that fit
// their texts, and a pace: an update that changed most of the cells on screen makes the next one
// wait (the cells on screen at kCellsPerSecond), so a full table of moving peers is written about
// ten times a second while the texts beside it and the map keep their own pace.

#include "position/positionmodel.h"
#include "position/textwidthbound.h"

#include <QPointer>
#include <QString>

class QSpacerItem;
class QTableWidget;

class PeerTableView
{
public:
    static constexpr int kCellsPerSecond = 640;

    // `minimumIntervalMs`: the display's own interval, the shortest the table waits.
    PeerTableView(QTableWidget *table, int minimumIntervalMs);

    // Columns, headers and their widths; the first header names the role's peers.
    void setup(uwb::PeerTableRole role);
    void showRole(uwb::PeerTableRole role);
    // Writes the rows the model has waiting, unless the table's pace holds them (`mayWait`) at
    // `nowMs`; true when rows still wait for a later update.
    bool writePendingRows(uwb::PositionModel &model, qint64 nowMs, bool mayWait);
    // A peer gone quiet: its rate cell reads 0.
    void showSilentRate(const uwb::PositionPeer &peer);
    void clearRows();
    // Rows written from now on name the module that sees each peer (several modules shown).
    void setNameModules(bool on) { m_nameModules = on; }

    int updateIntervalMs() const;
    // The width that shows the whole table; the status panel prefers it.
    int width() const { return m_width; }

private:
    // Returns how many cells changed.
    int writeRow(quint16 mac, uwb::PositionPeer &peer);
    // Returns whether the cell's text changed.
    bool setCell(int row, int column, const QString &text);
    int cellsOnScreen() const;
    int intervalForCells(int cells) const;
    void fitColumn(int column, const QString &text);
    void updateMinimumWidth();

    QPointer<QTableWidget> m_table;
    int m_minimumIntervalMs;
    qint64 m_dueMs = 0; // the time before which the rows wait
    int m_cellPadding = 0;
    int m_width = 0;
    bool m_nameModules = false;
    QSpacerItem *m_widthSpacer = nullptr; // owned by the table's parent layout
    TextWidthBound m_cellWidthBound;
};
