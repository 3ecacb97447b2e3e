#pragma once

// The curve page shown, with its plot and figures following every sample at once (no coalescing
// delay), for tests that read what the page shows.

#include "curves/uwbcurvedatapagecontroller.h"

#include <QComboBox>
#include <QStringList>
#include <QWidget>

struct LiveCurvePage {
    QWidget container;
    UwbCurveDataPageController controller;
    QWidget *page = nullptr;

    LiveCurvePage()
    {
        page = controller.buildUi(&container);
        container.resize(1300, 600);
        controller.setRefreshIntervalMs(0);
        controller.setStatsIntervalMs(0);
        container.show();
    }
    QComboBox *tags() const { return page->findChild<QComboBox *>(QStringLiteral("comboBoxCurveTag")); }
    // The tag selector's entries, "全部" first.
    QStringList tagTexts() const
    {
        QStringList texts;
        for (int i = 0; i < tags()->count(); ++i)
            texts.append(tags()->itemText(i));
        return texts;
    }
};
