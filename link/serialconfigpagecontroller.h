#pragma once

// The serial page: owns the one serial port, cuts the module's byte stream into text and
// frames, logs the traffic (receive view and daily log file), dispatches frames by command
// and sends the GET requests and SET packets of the configuration protocol.

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace uwb {
class FrameInfoBuilder;
class LogTimeStamp;
class SerialLogFile;
class StreamReader;
struct StreamItem;
struct SetPacket;
} // namespace uwb

class SerialConfigPageController : public QObject
{
    Q_OBJECT

public:
    // Milliseconds since the Unix epoch; replaceable so tests control log stamps and rates.
    using Clock = std::function<qint64()>;
    // Names of the serial ports the system lists, in its order; replaceable for tests.
    using PortLister = std::function<QStringList()>;

    // The receive view keeps this many newest lines; the log file keeps everything.
    static constexpr int kReceiveViewMaxLines = 50000;

    SerialConfigPageController(QComboBox *portName, QComboBox *baudRate, QComboBox *dataBits,
                               QComboBox *parity, QComboBox *stopBits, QPushButton *openPort,
                               QPushButton *getUwbConfig, QPushButton *clearSerialRx, QLabel *status,
                               QLabel *crcErrorCount, QLabel *receiveRate, QLabel *versionInfo,
                               QPlainTextEdit *serialRx, QStatusBar *statusBar, QObject *parent = nullptr);
    ~SerialConfigPageController() override;

    // Called once right after construction.
    void initializeUi();

    static QString versionText();
    // The override the four-text apply builds: channel, preamble-length and data-rate codes.
    static QVariantMap editableConfigOverride(const QString &channelText, const QString &prfText,
                                              const QString &dataRateText, const QString &preambleText);
    bool isPortOpen() const;
    QString logFilePath();
    quint32 crcErrorCount() const { return m_crcErrorCount; }

    // Seams: time source, log location, and the receive pipeline without a port.
    void setClock(Clock clock);
    void setPortLister(PortLister lister);
    void setLogApplicationDirectory(const QString &dir);
    void setLogTemporaryDirectory(const QString &dir);
    void processReceivedBytes(const QByteArray &bytes);
    // Receive-view lines are appended in batches; this appends the pending ones now.
    void flushReceiveView();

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
    void openPort();
    void closePort();
    void onPortError(QSerialPort::SerialPortError error);
    void applyOpenStateUi(bool opened, const QString &statusText);
    void showStatus(const QString &text, int timeoutMs);
    void resetCrcCounter();
    void incrementCrcCounter();
    void resetRate();
    void onTick();
    void rateTick();

    // logging
    qint64 now() const;
    void appendLogLine(const QString &text);
    void writeLogFile(const QString &text);

    // receive pipeline
    void onReadyRead();
    void drainReceiveBuffer();
    void beginSend();
    void endSend();
    void handleText(const QByteArray &bytes);
    void handleFrame(const uwb::StreamItem &item);
    void countCrc(bool crcOk);
    void handleRanging(const QByteArray &frame, bool crcOk);
    void handleRangingExt(const QByteArray &frame, bool crcOk);
    void handleBasicResponse(const uwb::StreamItem &item);
    void handleSetResponse(const QByteArray &frame, bool crcOk);
    void handleExtResponse(const uwb::StreamItem &item);
    void handleEuiResponse(const QByteArray &frame, bool crcOk);
    void handleEleLutResponse(const QByteArray &frame, bool crcOk);
    void handleDebug(const QByteArray &frame, bool crcOk);
    void reportReadFailure(const QString &message);
    void pairResponses();

    // sending side
    bool sendGetRequest(const QByteArray &request, const QString &name, const QString &closedLine);
    void requestEui();
    void requestEleLut();
    bool buildPackets(const QVariantMap &override, QVector<uwb::SetPacket> *packets, QString *error);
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
    QPlainTextEdit *m_view;
    QStatusBar *m_statusBar;

    QSerialPort m_port;
    QTimer m_tickTimer;
    QTimer m_viewFlushTimer;
    QStringList m_pendingViewLines;
    Clock m_clock;
    PortLister m_portLister;
    std::unique_ptr<uwb::LogTimeStamp> m_stamp;
    std::unique_ptr<uwb::SerialLogFile> m_logFile;

    std::unique_ptr<uwb::StreamReader> m_reader;
    std::unique_ptr<uwb::FrameInfoBuilder> m_frameInfo;
    bool m_draining = false;
    int m_sendDepth = 0;
    QStringList m_lastListedPorts;

    QByteArray m_lastBasic;
    QByteArray m_lastExt;
    QByteArray m_lastEui;
    QByteArray m_lastEleLut;
    QString m_euiText;
    QVariantMap m_configMap;
    bool m_mapValid = false;
    bool m_readPending = false;

    quint32 m_crcErrorCount = 0;
    quint32 m_rangingFrameCount = 0;
    qint64 m_rateWindowStartMs = 0;
};
