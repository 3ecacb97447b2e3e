#pragma once

// The accuracy test's window: the references of the next point ("参考距离", and optionally
// "参考方位角" and "参考俯仰角"), how much to take (N samples or T seconds), "记录此点", the
// table of points with its headers and the plot; exports of the table (CSV), the plot (PNG) and
// the points' ranges (a points file for `kavrelo-cli stats --points`).

#include "curves/accuracypoints.h"

#include <QWidget>

class AccuracyPlotWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

class AccuracyTestPanel : public QWidget
{
    Q_OBJECT

public:
    enum Column : int { Point, Item, Reference, Count, Mean, Bias, StdDev, Rmse, P50, P95, Rssi, ColumnCount };

    explicit AccuracyTestPanel(QWidget *parent = nullptr);

    // The next point's references as entered; an empty or unreadable field gives none.
    uwb::AccuracyPoint references() const;
    // Pair samples to take, 0 when taking by time.
    int sampleCount() const;
    qint64 durationMs() const;

    void setTaking(bool taking);
    void setStatus(const QString &text);
    QString status() const;
    // Refills the table and the plot.
    void setRows(const QList<uwb::AccuracyTableRow> &rows);
    // The point of the table's current row, -1 without one.
    int currentPoint() const;

    QTableWidget *table() const { return m_table; }
    AccuracyPlotWidget *plot() const { return m_plot; }
    static QString headerText(Column column);
    static QString itemText(int item);
    static QString unitOf(int item);

signals:
    void recordClicked();
    void cancelClicked();
    void finishClicked();
    void removeClicked();
    void exportTableClicked();
    void exportPlotClicked();
    void exportPointsClicked();

private:
    QLineEdit *m_distance = nullptr;
    QLineEdit *m_azimuth = nullptr;
    QLineEdit *m_elevation = nullptr;
    QComboBox *m_mode = nullptr;
    QSpinBox *m_amount = nullptr;
    QPushButton *m_record = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_finish = nullptr;
    QLabel *m_status = nullptr;
    QTableWidget *m_table = nullptr;
    AccuracyPlotWidget *m_plot = nullptr;
};
