#pragma once

// Look-up-table calibration on the configuration page: while a row's "采集" button is on, the
// raw phases of the extended frames are collected, and after 100 of them their trimmed mean is
// written into that row. Anchors only. One row of one table at a time, except that an azimuth
// calibration leaves a running elevation one alone.

#include "config/configfields.h"

#include <QList>
#include <QObject>
#include <QVector>

class QComboBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

class LutCalibrationController : public QObject
{
    Q_OBJECT

public:
    // One table of the form: its cells, its entry count and one "采集" button per row.
    struct Table {
        QTableWidget *table = nullptr;
        QSpinBox *entryCount = nullptr;
        QList<QPushButton *> calibrate;
    };
    // The form's widgets it works on; the role box decides who may calibrate (missing: nobody).
    struct Widgets {
        Table aoa;
        Table ele;
        QComboBox *deviceType = nullptr;
    };

    LutCalibrationController(const Widgets &widgets, QObject *parent);

    // A click on a row's button: starts that row, or cancels it when it is the one running.
    void start(uwb::config::Group table, int row);
    // Ends the table's calibration, if any; `announce` says so in the status bar.
    void stop(uwb::config::Group table, bool announce);
    void stopAll();
    int rowInProgress(uwb::config::Group table) const;

    void onAoaRawSample(int deltaPhase);
    void onPitchRawSample(int deltaPhase);

signals:
    void statusMessage(const QString &text, int timeoutMs);

private:
    struct Run {
        int row = -1; // -1: none
        QVector<qint32> samples;
    };

    Run &runOf(uwb::config::Group table);
    const Run &runOf(uwb::config::Group table) const;
    const Table &widgetsOf(uwb::config::Group table) const;
    bool isResponder() const;
    void refreshButtons(uwb::config::Group table);
    void highlightRow(uwb::config::Group table, int row, bool on);
    void addSample(uwb::config::Group table, int deltaPhase);
    void finish(uwb::config::Group table);

    Widgets m_widgets;
    Run m_aoa;
    Run m_ele;
};
