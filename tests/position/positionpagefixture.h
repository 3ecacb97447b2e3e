#pragma once

// A stand-alone position page: the widgets the main window hands to the controller, a controller
// with a settable clock, and a helper that feeds one sample through the live slot and lets the
// display catch up.

#include "position/positioncore.h"
#include "position/uwbpositiondatapagecontroller.h"
#include "link/samplehub.h"

#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

struct PositionPageFixture {
    // Live samples come through a hub as in the window: the page shows them, its recorder takes
    // them. Declared first: it outlives the page.
    uwb::SampleHub hub;
    // Declared first because the widgets below take it as parent in their initialisers. It owns
    // them, so the raw pointers are valid as long as the fixture lives and must not be deleted.
    std::unique_ptr<QWidget> window{new QWidget};
    QWidget *container = new QWidget(window.get());
    QGraphicsView *view = new QGraphicsView(window.get());
    QTableWidget *table = new QTableWidget(0, 3, window.get());
    QLabel *runState = new QLabel(QStringLiteral("未启动"), window.get());
    QLabel *onlineTags = new QLabel(window.get());
    QLabel *updateRate = new QLabel(window.get());
    QLabel *lastUpdate = new QLabel(window.get());
    QLabel *errorStats = new QLabel(window.get());
    QLabel *tagId = new QLabel(window.get());
    QLabel *tagPosition = new QLabel(window.get());
    QLabel *tagDistance = new QLabel(window.get());
    QLabel *tagQuality = new QLabel(window.get());
    QPushButton *recordButton = new QPushButton(QStringLiteral("录制定位帧"), window.get());
    QStatusBar *statusBar = new QStatusBar(window.get());
    UwbPositionDataPageController *controller = nullptr;
    // Read afresh at each call of the clock, so assigning to it is enough to move time on.
    qint64 nowMs = 1714560000000; // 2024-05-01, a fixed instant

    explicit PositionPageFixture(bool show = false)
    {
        auto *layout = new QVBoxLayout(window.get());
        container->setMinimumSize(0, 100);
        container->setMaximumSize(16777215, 100);
        layout->addWidget(container);
        layout->addWidget(view, 1);
        for (QWidget *w : {static_cast<QWidget *>(runState), static_cast<QWidget *>(onlineTags),
                           static_cast<QWidget *>(updateRate), static_cast<QWidget *>(lastUpdate),
                           static_cast<QWidget *>(errorStats), static_cast<QWidget *>(tagId),
                           static_cast<QWidget *>(tagPosition), static_cast<QWidget *>(tagDistance),
                           static_cast<QWidget *>(tagQuality), static_cast<QWidget *>(recordButton),
                           static_cast<QWidget *>(table), static_cast<QWidget *>(statusBar)})
            layout->addWidget(w);
        window->resize(900, 700);
        controller = new UwbPositionDataPageController({view, container, table, runState, onlineTags, updateRate,
                                                        lastUpdate, errorStats, tagId, tagPosition, tagDistance,
                                                        tagQuality, recordButton, statusBar},
                                                       window.get());
        controller->setClock([this] { return nowMs; });
        controller->setupPage();
        controller->setSampleHub(&hub);
        if (show)
            window->show();
    }

    // As received by a link at the fixture's time.
    void feed(const uwb::RangingSample &s)
    {
        hub.publish(1, s, nowMs);
        hub.deliverPending();
        controller->flushDisplay();
    }

    // The time of the sample is passed in and nowMs is left as it is, so the two can differ.
    void feedPlayback(const uwb::RangingSample &s, qint64 sampleMs) const
    {
        controller->onPlaybackSample(s, sampleMs);
        controller->flushDisplay();
    }

    // Runs the 300 ms refresh at the fixture's current time without waiting for the timer.
    void tick() const { controller->refresh(); }

    QString cell(int row, int column) const
    {
        // item() is null for an empty cell and also for a position outside the table; both read as
        // an empty string.
        const QTableWidgetItem *item = table->item(row, column);
        return item ? item->text() : QString();
    }
};

// A valid anchor-side sample: the attached module is a responder, the peer a tag.
inline uwb::RangingSample tagSample(quint16 peerMac, qint32 distanceCm, qint32 respAzimuth, qint32 respElevation = 0)
{
    // Equal arguments give equal samples, as nothing here depends on the clock or on earlier
    // calls.
    uwb::RangingSample s;
    s.cmd = 0x01;
    s.deviceType = 0;
    s.myMac = 0x00a1;
    s.peerMac = peerMac;
    s.preambleIndex = 9;
    s.distanceCm = distanceCm;
    s.angleRespAzimuth = respAzimuth;
    s.angleRespElevation = respElevation;
    s.angleInitAzimuth = 0;
    s.angleInitElevation = 0;
    // Hundredths, so this is -45.30.
    s.rssiX100 = -4530;
    s.frameCount = 12;
    s.crcOk = true;
    return s;
}
