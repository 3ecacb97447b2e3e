#pragma once

#include "curves/rangingstats.h"

#include <QString>
#include <QVector>
#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The curve page's statistics: the reference field ("参考值", one per data item, in its unit),
// the histogram switch, the export button and one line of figures per tag, each under its
// label ("样本数", "均值", …, and with a reference "偏差" and "RMSE").
class RangingStatsPanel : public QWidget
{
    Q_OBJECT

public:
    // Figure columns, in display order; Bias and Rmse show only with a reference.
    enum Column : int { Tag, Count, Mean, StdDev, Min, Max, P95, Bias, Rmse, ColumnCount };

    struct Row {
        QString tag;
        uwb::SummaryStats stats;
    };

    explicit RangingStatsPanel(QWidget *parent = nullptr);

    // The data item whose figures follow (its reference is shown in the field) and its unit.
    void setItem(int item, const QString &unit);
    void setRows(const QVector<Row> &rows);

    int item() const { return m_item; }
    std::optional<double> reference() const;
    uwb::StatsReferences references() const;
    bool isHistogramChecked() const;

    int rowCount() const { return m_rowCount; }
    // The row chosen by a click (or the arrow keys on the figures), -1 for none; it follows its
    // tag when rows come and go. The histogram shows the chosen row's values.
    int selectedRow() const;
    void selectRow(int row);
    // The text shown for a figure of a row ("2.31 m", "12.40°", "--"), empty outside the rows.
    QString text(int row, Column column) const;
    static QString headerText(Column column);
    // What a screen reader hears for a shown figure: its caption, then the text ("均值 2.31 m"),
    // "暂无数据" for a figure that does not exist.
    static QString spokenText(Column column, const QString &shown);
    // "2.31 m", "12.40°"; "--" when the figure does not exist.
    static QString valueText(double value, const QString &unit);

signals:
    void referenceChanged();
    void histogramToggled(bool checked);
    void exportClicked();
    void accuracyTestClicked();
    void selectedRowChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onReferenceEdited();
    void showSelection();

    QLineEdit *m_reference = nullptr;
    QLabel *m_referenceUnit = nullptr;
    QCheckBox *m_histogram = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_accuracy = nullptr;
    QWidget *m_figures = nullptr;
    QGridLayout *m_grid = nullptr;
    // Labels per table row (row 0 the headers), kept and reused as tags come and go.
    QVector<std::array<QLabel *, ColumnCount>> m_cells;
    std::array<QString, uwb::kStatsItemCount> m_referenceTexts;
    QString m_unit;
    int m_item = uwb::StatsDistance;
    int m_rowCount = 0;
    QString m_selectedTag; // empty: no row chosen
};
