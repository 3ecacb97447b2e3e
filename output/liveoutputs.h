#pragma once

// The window's outputs: the user's list, each enabled one running as a subscriber of the sample
// hub. A change restarts them; outputs being replaced sign off on a thread of their own, so the
// GUI thread never waits for a network. An MQTT output with a user name and no password (none
// kept, none in KAVRELO_MQTT_PASSWORD) waits for one: it starts when it is given, and stays out
// for this run when the user declines.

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

    // The password of MQTT outputs with a user name that have none of their own (the
    // environment's), in memory only: never saved with the list. Before setEntries().
    void setFallbackPassword(const QString &password);

    // Replaces the list and restarts the enabled outputs; false with the first wrong entry's
    // reason (nothing changes then).
    bool setEntries(const QList<OutputEntry> &entries, QString *error);
    QList<OutputEntry> entries() const { return m_entries; }
    // Stopped for a disabled entry, and for one waiting for its password (with why).
    OutputState state(int index) const;
    // "输出: 1/2 已连接, 已发送 1200, 已丢弃 0"; empty without enabled outputs.
    QString summaryText() const;

    // The entries waiting for a password, in list order.
    QList<int> waitingForPassword() const;
    // Starts a waiting entry with `password` (empty: none, the user name alone); kept in the
    // private file when `keep` (the caller saves the list). Only that output restarts.
    void supplyPassword(int index, const QString &password, bool keep);
    // Leaves a waiting entry out for this run; it stays enabled in the list.
    void declinePassword(int index);

signals:
    void stateChanged();
    // setEntries() left entries waiting for a password.
    void passwordWanted();

private:
    enum class Run : quint8 { Off, Running, WaitingForPassword, Declined };
    struct Slot
    {
        Run run = Run::Off;
        std::unique_ptr<SampleOutput> output;
        quint64 subscription = 0;
    };

    bool wantsPassword(const OutputEntry &e) const;
    std::unique_ptr<SampleOutput> makeOutput(const OutputEntry &e, QString *error) const;
    void run(Slot &slot, std::unique_ptr<SampleOutput> output);
    void stopSlot(Slot &slot);
    void retire(std::unique_ptr<SampleOutput> output);

    SampleHub &m_hub;
    QString m_fallbackPassword;
    QList<OutputEntry> m_entries;
    std::vector<Slot> m_slots; // per entry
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
