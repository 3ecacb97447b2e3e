#pragma once

// The modal parts of playback behind one seam, so tests answer them: the open dialog, the two
// message boxes and the progress shown while a long load runs.

#include "playback/recordingloader.h"

#include <QString>

#include <functional>

class QWidget;

struct PlaybackDialogs {
    // A file to open (parent, caption, filters); empty when cancelled.
    std::function<QString(QWidget *, const QString &, const QString &)> openFileName;
    // A session folder to open (parent, caption); empty when cancelled.
    std::function<QString(QWidget *, const QString &)> openFolderName;
    // Message boxes with an OK button (parent, title, text).
    std::function<void(QWidget *, const QString &, const QString &)> information;
    std::function<void(QWidget *, const QString &, const QString &)> warning;
    // Made for each load (parent); told the bytes read, answers whether the load goes on.
    std::function<uwb::LoadProgress(QWidget *)> loadProgress;

    // The real dialogs; the progress dialog appears once a load has taken kProgressDelayMs.
    static PlaybackDialogs standard();
    static constexpr int kProgressDelayMs = 500;
};
