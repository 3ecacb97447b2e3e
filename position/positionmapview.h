#pragma once

// The position page's map view: the scene with the peers (PositionMap) in the form's graphics
// view, its fitting to the half or the whole circle, the overlay of grid scale and view toggles
// on it, the pitch gauge at its top-left, and the map's own pace (a large map is repainted less
// often than the texts beside it). The page controller feeds it positions and pitch and tells it
// when to draw; it reports the user's toggles back.

#include <QObject>
#include <QPointer>
#include <QString>

class MapRepaint;
class PitchIndicatorWidget;
class PositionMap;
class QCheckBox;
class QGraphicsScene;
class QGraphicsView;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;

class PositionMapView : public QObject
{
    Q_OBJECT

public:
    // The form's widgets the map view uses; either may be null.
    struct Widgets {
        QGraphicsView *map = nullptr;
        QWidget *pitchContainer = nullptr;
    };

    // `displayIntervalMs`: the page's display interval, the shortest pace of the map.
    PositionMapView(const Widgets &widgets, int displayIntervalMs, QObject *parent = nullptr);
    ~PositionMapView() override;

    // Prepares the view, hides the gauge's container and fits the view, which builds the overlay
    // and the gauge.
    void setup();

    QGraphicsScene *scene() const { return m_scene; }
    PositionMap &map() { return *m_map; }
    const PositionMap &map() const { return *m_map; }
    PitchIndicatorWidget *pitchGauge() const { return m_gauge; }
    QWidget *overlay() const { return m_overlay; }

    // The form the peers' labels take: a responder's peers (tags) are named in them.
    void setTagsRole(bool tagsRole) { m_tagsRole = tagsRole; }
    // The gauge shows this pitch (kept for a gauge built later); the gauge applies the flip itself.
    void setPitch(qint32 pitchX100, const QString &source, bool signFlip);

    // A page shown on another tab: the window is visible, the map is not.
    bool isHidden() const;
    // The shortest time between two repaints of the map (MapRepaint::minRepaintIntervalMs).
    int repaintIntervalMs() const;
    // Asks for the map at time `t`. With `mayWait` a map repainted less than its interval before
    // `nowMs` waits: the result is true, and the caller brings another display update. A hidden
    // map waits until drawPending().
    bool request(qint64 t, bool mayWait, qint64 nowMs);
    // Draws a map left waiting (unless hidden) at `nowMs`.
    void drawPending(qint64 nowMs);
    bool isPending() const { return m_pending; }
    qint64 pendingTime() const { return m_pendingT; }
    // Hides every peer (the page forgot them) and repaints where they were.
    void clearPeers();

signals:
    void statusMessage(const QString &text, int timeoutMs);
    // The user turned the angle sign flip on or off.
    void angleSignFlipToggled(bool on);
    // The view was shown again (its page was chosen): the page catches up before it is painted.
    void shown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onPrecisionSliderValueChanged(int value);
    void onViewModeToggleClicked(bool checked);
    void onPitchDisplayToggled(bool checked);
    void onFitAllClicked();

private:
    void render(qint64 t);
    void refitView();
    void scheduleRefit();
    void layoutOverlay();
    void buildOverlay();
    void applyGridScale(int index, bool force);
    void placePitchGauge();
    void pushPitch();

    QPointer<QGraphicsView> m_view;
    const QObject *m_viewObject = nullptr; // the event filter's target, never dereferenced
    QPointer<QWidget> m_pitchContainer;
    int m_displayIntervalMs;
    QGraphicsScene *m_scene = nullptr;
    PositionMap *m_map = nullptr;
    MapRepaint *m_repaint = nullptr; // set with the view

    bool m_tagsRole = false;
    bool m_pending = false;
    qint64 m_drawnMs = 0; // the clock's time of the map's last repaint
    qint64 m_pendingT = 0;

    qint32 m_pitchX100;
    QString m_pitchSource;
    bool m_pitchFlip = false;

    bool m_view360 = false;
    bool m_pitchDisplay = false;
    QPointer<QWidget> m_overlay;
    QPointer<QSlider> m_gridSlider;
    QPointer<QLabel> m_gridValueLabel;
    QPointer<QPushButton> m_viewModeButton;
    QPointer<QCheckBox> m_angleFlipCheck;
    QPointer<QCheckBox> m_pitchCheck;
    QPointer<QPushButton> m_fitAllButton;
    QPointer<PitchIndicatorWidget> m_gauge;
    bool m_refitPending = false;
    bool m_refitRunning = false;
};
