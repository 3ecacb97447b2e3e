#pragma once

// The window's outputs: the user's list, each enabled one running as a subscriber of the sample
// hub. A change restarts them; outputs being replaced sign off on a thread of their own, so the
// GUI thread never waits for a network.

#include "output/sampleoutput.h"

#include <QList>
#include <QObject>

#include <memory>
#include <vector>

class QSettings;
class QThread;

namespace uwb {

class SampleHub;

struct OutputEntry
{
    OutputSettings settings;    // the password included, in memory only
    bool enabled = true;
    bool keepPassword = false;  // the user asked to keep it (in a file only they can read)
};

class LiveOutputs : public QObject
{
    Q_OBJECT

public:
    explicit LiveOutputs(SampleHub &hub, QObject *parent = nullptr);
    // Waits for outputs still signing off (at most their sign-off time).
    ~LiveOutputs() override;

    // Replaces the list and restarts the enabled outputs; false with the first wrong entry's
    // reason (nothing changes then).
    bool setEntries(const QList<OutputEntry> &entries, QString *error);
    QList<OutputEntry> entries() const { return m_entries; }
    // Stopped for a disabled entry.
    OutputState state(int index) const;
    // "输出: 1/2 已连接, 已发送 1200, 已丢弃 0"; empty without enabled outputs.
    QString summaryText() const;

signals:
    void stateChanged();

private:
    void offer(const HubSample &sample);
    void retire(std::unique_ptr<SampleOutput> output);

    SampleHub &m_hub;
    quint64 m_subscription = 0;
    QList<OutputEntry> m_entries;
    std::vector<std::unique_ptr<SampleOutput>> m_running; // per entry; null when disabled
    QList<QThread *> m_retiring;
};

// Settings between runs: the list in `settings` (never a password), and the passwords the user
// asked to keep in `passwordFile`, written readable by the user alone.
QList<OutputEntry> loadOutputEntries(QSettings &settings, const QString &passwordFile);
bool saveOutputEntries(QSettings &settings, const QList<OutputEntry> &entries, const QString &passwordFile,
                       QString *error);
// The kept passwords' file beside `settings`' own file, in a folder only the user can open.
QString outputPasswordFile(const QSettings &settings);

} // namespace uwb
