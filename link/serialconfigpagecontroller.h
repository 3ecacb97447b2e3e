#pragma once

// The serial page: owns the one serial port and the page's widgets, writes the traffic to the
// receive view and the daily log file, and sends the GET requests and SET packets of the
// configuration protocol. What the module sends is handled by uwb::LinkSession behind it.

#include <QByteArray>
#include <QObject>
#include <QPair>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QVector>

#include "link/linksession.h"
#include "link/serialports.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QCheckBox;
class QPushButton;
class QStatusBar;
class SerialReceiveView;

namespace uwb {
class LogTimeStamp;
class SerialLogFile;
struct SetPacket;
} // namespace uwb

class SerialConfigPageController : public QObject, private uwb::LinkSessionOutput
{
    Q_OBJECT

public:
    // Milliseconds since the Unix epoch; replaceable so tests control log stamps and rates.
    using Clock = std::function<qint64()>;
    // Names of the serial ports the system lists, in its order; replaceable for tests.
    using PortLister = std::function<QStringList()>;
    // The same with each port's tooltip text, and a cheap fingerprint of the set of serial
    // devices: while it stays the same, the silent refresh does not ask the lister.
    using PortInfoLister = std::function<QList<uwb::ListedPort>()>;
    using DeviceProbe = std::function<QByteArray()>;
    // Silent refreshes in a row that may skip the system's scan.
    static constexpr int kQuietTicksBetweenScans = 9;

    // The receive view keeps this many newest lines; the log file keeps everything.
    static constexpr int kReceiveViewMaxLines = 50000;

    SerialConfigPageController(QComboBox *portName, QComboBox *baudRate, QComboBox *dataBits,
                               QComboBox *parity, QComboBox *stopBits, QPushButton *openPort,
                               QPushButton *getUwbConfig, QPushButton *clearSerialRx, QLabel *status,
                               QLabel *crcErrorCount, QLabel *receiveRate, QLabel *versionInfo,
                               SerialReceiveView *serialRx, QStatusBar *statusBar, QObject *parent = nullptr);
    ~SerialConfigPageController() override;

    // Called once right after construction.
    void initializeUi();

    static QString versionText();
    // The override the four-text apply builds: channel, preamble-length and data-rate codes.
    static QVariantMap editableConfigOverride(const QString &channelText, const QString &prfText,
                                              const QString &dataRateText, const QString &preambleText);
    bool isPortOpen() const;
    QString logFilePath();
    quint32 crcErrorCount() const { return m_session.crcErrorCount(); }

    // Seams: time source, log location, and the receive pipeline without a port.
    void setClock(Clock clock);
    // A plain name lister is asked on every refresh (no fingerprint).
    void setPortLister(PortLister lister);
    void setPortInfoLister(PortInfoLister lister, DeviceProbe probe);
    void setLogApplicationDirectory(const QString &dir);
    void setLogTemporaryDirectory(const QString &dir);
    // Free space of the log's file system (available, total bytes), checked at most every
    // `checkIntervalMs`; for tests of the free-space guard.
    void setLogSpaceQuery(std::function<QPair<qint64, qint64>(const QString &dir)> query, int checkIntervalMs);
    // As a read of the port, followed by the configuration results it queued.
    void processReceivedBytes(const QByteArray &bytes);
    // The receive view repaints at its own pace; this brings it up to date now.
    void flushReceiveView();
    // Optional: "暂停显示" holds the receive view while lines go on to the log and the pages.
    void setPauseCheckBox(QCheckBox *pause);
    // Optional: "自动重连" (off at start): a port that went away while open is reopened with the
    // same name and settings once it is back, checked on the one-second tick.
    void setAutoReconnectCheckBox(QCheckBox *autoReconnect);

signals:
    void serialStatusTextChanged(QString text);
    void serialOpenStateChanged(bool isOpened);
    void uwbStructFrameReceived(QVariantMap frameInfo);
    void uwbFrameParsed(uchar cmd, uchar deviceType, ushort myMac, ushort peerMac, uchar preambleIndex,
                        int distanceCm, ushort errorCode, int angleRespAzimuth, int angleRespElevation,
                        int angleInitAzimuth, int angleInitElevation, short rssiX100, uchar frameCount,
                        bool crcOk);
    void uwbExtAoaRawSample(int deltaPhase);
    void uwbExtPitchRawSample(int deltaPhase);
    void uwbConfigReadResult(bool ok, QString message);
    void uwbConfigReadData(QVariantMap configMap);
    void uwbConfigSetResult(bool ok, uchar responseCmd, uchar status, QString message);

public slots:
    void refreshPorts();
    void toggleOpenPort();
    void clearReceiveData();
    void requestUwbConfig();
    void applyUwbEditableConfig(QString channelText, QString prfText, QString dataRateText,
                                QString preambleText, bool saveToFlash);
    void applyUwbEditableConfig(QVariantMap configMap, bool saveToFlash);
    void applyUwbConfigPacket(QVariantMap configMap, uchar configCmd);

private:
    // connection side
    void connectSignals();
    void fillSettingCombos();
    void refreshPortList(bool report);
    QStringList listPorts(bool full);
    void applyPortToolTips();
    void openPort();
    void onPortOpened(const QString &name, const QString &verb);
    void reconnectTick();
    void closePort();
    void onPortError(QSerialPort::SerialPortError error);
    void applyOpenStateUi(bool opened, const QString &statusText);
    void showStatus(const QString &text, int timeoutMs);
    void resetCrcCounter();
    void showCrcErrorCount(quint32 count);
    void resetRate();
    void onTick();
    void rateTick();
    void onReadyRead();

    // logging: the session's output
    qint64 now() const;
    void appendLogLine(const QString &text) override;
    void writeLogFile(const QString &text) override;
    void showLogNotices();
    void beginLogBatch() override;
    void endLogBatch() override;
    void requestEuiAndEleLut() override;
    bool wantsInspection() const override;
    void frameInspected(const QVariantMap &frameInfo) override;
    void rangingSampleParsed(const uwb::RangingSample &s) override;

    // sending side
    bool sendGetRequest(const QByteArray &request, const QString &name, const QString &closedLine);
    bool sendPacket(const uwb::SetPacket &packet, int timeoutMs);

    QComboBox *m_portName;
    QComboBox *m_baudRate;
    QComboBox *m_dataBits;
    QComboBox *m_parity;
    QComboBox *m_stopBits;
    QPushButton *m_openPort;
    QPushButton *m_getUwbConfig;
    QPushButton *m_clearSerialRx;
    QLabel *m_status;
    QLabel *m_crcErrorLabel;
    QLabel *m_rateLabel;
    QLabel *m_versionLabel;
    SerialReceiveView *m_view;
    QStatusBar *m_statusBar;
    QCheckBox *m_autoReconnect = nullptr;

    QSerialPort m_port;
    QTimer m_tickTimer;
    Clock m_clock;
    PortInfoLister m_portLister;
    DeviceProbe m_deviceProbe;
    QByteArray m_deviceFingerprint;
    QStringList m_portToolTips;
    int m_quietTicks = 0;
    bool m_listedOnce = false;
    std::unique_ptr<uwb::LogTimeStamp> m_stamp;
    std::unique_ptr<uwb::SerialLogFile> m_logFile;
    uwb::LinkSession m_session;
    QStringList m_lastListedPorts;
    bool m_showingLogNotices = false;
    QString m_openName;             // the name the open port was opened under
    QString m_reconnectName;        // the port that went away; empty when none is awaited
    QString m_lastReconnectFailure; // reported once until the reason changes

    qint64 m_rateWindowStartMs = 0;
};
