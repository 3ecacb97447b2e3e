#pragma once

// "两端对比": both ends of one anchor-tag pair side by side, the anchor's and the tag's distance
// over time, their difference (tag - anchor) and its figures, with the rule that paired them.
// It reads the curve page's collector of both ends and recomputes at a calm pace while shown.

#include "curves/bothends.h"

#include <QTimer>
#include <QWidget>

class CurvePlotWidget;
class QComboBox;
class QLabel;

class BothEndsWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRefreshIntervalMs = 500;

    // `ends` must outlive the window.
    explicit BothEndsWindow(const uwb::BothEndsCollector &ends, QWidget *parent = nullptr);

    // The pair shown; false when it has no both ends now.
    bool showPair(const uwb::BothEndsKey &key);
    uwb::BothEndsKey currentPair() const { return m_current; }
    const uwb::BothEndsFigures &figures() const { return m_figures; }

public slots:
    // Lists the pairs with both ends and redraws the one shown.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void onPairChanged(int index);

private:
    void listPairs();
    void showFigures();

    const uwb::BothEndsCollector &m_ends;
    QComboBox *m_pairCombo = nullptr;
    CurvePlotWidget *m_anchorPlot = nullptr;
    CurvePlotWidget *m_tagPlot = nullptr;
    CurvePlotWidget *m_diffPlot = nullptr;
    QLabel *m_figuresLabel = nullptr;
    QTimer m_timer;
    uwb::BothEndsKey m_current;
    bool m_hasCurrent = false;
    uwb::BothEndsFigures m_figures;
};
