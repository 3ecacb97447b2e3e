#pragma once

// The serial page: its widgets on the GUI thread, over a uwb::ModuleClient whose link, on a thread
// of its own, owns the port, the daily log file and the configuration protocol. The link hands its
// results over in batches; this controller shows them (receive view, labels, port list) and
// passes them on as its signals, in the order the link made them. A stalled GUI thread delays
// only the display: the link goes on reading, logging and counting meanwhile.
//
// The link's ranging samples go to a uwb::SampleHub (the window's, or one of the page's own),
// from which every page takes them; rangingSampleReceived() and uwbFrameParsed() are the hub's
// samples of this page's module, for whoever listens to the page itself.
//
// The slots queue the user's request for the link and return at once: a write may take the
// port's write time-out, which the window must not wait for. What the request produced comes
// back with the next batch, in the order the link made it.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "link/linkevent.h"
#include "link/receivelines.h"
#include "link/serialports.h"

#include <vector>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QCheckBox;
class QPushButton;
class QStatusBar;
class SerialReceiveView;

namespace uwb {
class FrameInfoBuilder;
class ModuleClient;
struct HubSample;
class SampleHub;
class SerialLink;
struct SerialSettings;
} // namespace uwb

class SerialConfigPageController : public QObject
{
    Q_OBJECT

public:
    // Milliseconds since the Unix epoch; replaceable so tests control log stamps and rates.
    // Called on the link's thread.
    using Clock = std::function<qint64()>;
    // Names of the serial ports the system lists, in its order; replaceable for tests. Called on
    // the link's thread.
    using PortLister = std::function<QStringList()>;
    // The same with each port's tooltip text, and a cheap fingerprint of the set of serial
    // devices: while it stays the same, the silent refresh does not ask the lister.
    using PortInfoLister = std::function<QList<uwb::ListedPort>()>;
    using DeviceProbe = std::function<QByteArray()>;
    // The page's widgets, as the window's form has them; the labels and the receive view may be
    // null.
    struct Widgets {
        QComboBox *portName = nullptr;
        QComboBox *baudRate = nullptr;
        QComboBox *dataBits = nullptr;
        QComboBox *parity = nullptr;
        QComboBox *stopBits = nullptr;
        QPushButton *openPort = nullptr;
        QPushButton *getUwbConfig = nullptr;
        QPushButton *clearSerialRx = nullptr;
        QLabel *status = nullptr;
        QLabel *crcErrorCount = nullptr;
        QLabel *receiveRate = nullptr;
        QLabel *versionInfo = nullptr;
        SerialReceiveView *receiveView = nullptr;
        QStatusBar *statusBar = nullptr;
    };

    explicit SerialConfigPageController(const Widgets &widgets, QObject *parent = nullptr);
    ~SerialConfigPageController() override;

    // When the port list is first filled: within initializeUi(), or by a later call of
    // listFirstPorts() (a window shows itself first: the system's scan is slow).
    enum class FirstListing { Now, Later };
    // Called once right after construction; starts the link's thread.
    void initializeUi(FirstListing listing = FirstListing::Now);
    // Fills the port list for the first time after initializeUi(FirstListing::Later); once.
    void listFirstPorts();
    // Before initializeUi(): the link stays on this thread and every request and every
    // processReceivedBytes() runs to its end within the call, its events shown before it
    // returns. For drivers of the receive path without an event loop (fuzzers); a stalled
    // caller then stalls the link too.
    void keepLinkOnThisThread() { m_linkThreadWanted = false; }

    static QString versionText();
    // Where the daily logs go: beside the program, or the user's data folder when it is installed.
    static QString programLogBaseDirectory();
    // Asked first when the open button is pressed, with the port settings the page shows and
    // whether the page's own module is open; true when it took the request (another module
    // opened, or the port refused because some module has it open already).
    using OpenHandler = std::function<bool(const uwb::SerialSettings &settings, bool pageOpen)>;
    void setOpenHandler(OpenHandler handler) { m_openHandler = std::move(handler); }
    // Opens `portName` with the page's other settings, as the open button would.
    void openPortNamed(const QString &portName);
    // The port of the page's own module while it is open, else empty.
    QString openPortName() const;
    // Another module's client whose receive view, counters and GET/SET the page shows instead of
    // its own (null: its own again). Its events come through showModuleEvents(); the page's own
    // module goes on meanwhile (its open state, its log, its samples in the hub, its receive
    // lines kept as the view would keep them). `keptLines` holds the shown module's recent lines
    // while it is not shown: they come on screen now, and the view's go back into it when
    // another is shown (null: the view starts empty and its lines are dropped then).
    void showModule(uwb::ModuleClient *client, uwb::ReceiveLines *keptLines = nullptr);
    uwb::ModuleClient *shownModule() const { return m_shown; }
    // The module whose GET/SET the page sends: the one shown, else its own.
    uwb::ModuleClient *selectedModule() const { return m_shown ? m_shown : m_client.get(); }
    void showModuleEvents(std::vector<uwb::LinkEvent> &events);
    // A frame another module's link cut, passed on as the page's own module's frames are
    // (frameCut, uwbStructFrameReceived); whether any are wanted says framesWanted().
    void passFrame(const uwb::InspectableFrame &frame);
    bool framesWanted() const { return m_framesWanted; }
    // As the display knows it (up to the last batch shown).
    bool isPortOpen() const { return m_open; }
    QString logFilePath();
    quint32 crcErrorCount() const { return m_crcErrorCount; }
    // Before initializeUi(): the hub that takes the link's samples (it must outlive this page);
    // without one the page keeps a hub of its own.
    void setSampleHub(uwb::SampleHub *hub);
    uwb::SampleHub *sampleHub() const { return m_hub; }
    // The module id this page's samples carry in the hub.
    quint16 moduleId() const { return m_module; }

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
    // The link's results and the receive view arrive at their own pace; this brings both up to
    // date now.
    void flushReceiveView();
    // Optional: "暂停显示" holds the receive view while lines go on to the log and the pages.
    void setPauseCheckBox(QCheckBox *pause);
    // Optional: "自动重连" (off at start): a port that went away while open is reopened with the
    // same name and settings once it is back, checked on the one-second tick.
    void setAutoReconnectCheckBox(QCheckBox *autoReconnect);

    // The link itself, for consumers that must see every sample even while this thread is
    // busy (its sample sink runs on the link's thread); set up before initializeUi().
    uwb::SerialLink *link() const;

signals:
    // Every message this page shows in the window's status bar goes out here; the bar it was
    // given is connected to it.
    void statusMessage(const QString &text, int timeoutMs);
    void serialStatusTextChanged(QString text);
    void serialOpenStateChanged(bool isOpened);
    void uwbStructFrameReceived(QVariantMap frameInfo);
    // Every frame cut from the stream as well, as its bytes: a listener that shows only a few of
    // them builds their maps itself. The map above is built only while that signal is connected.
    void frameCut(const uwb::InspectableFrame &frame);
    // Every cmd 0x01 frame's sample, a bad CRC too.
    void rangingSampleReceived(const uwb::RangingSample &sample);
    // The same, unpacked (adapter for the documented signature).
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

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    void connectSignals();
    void fillSettingCombos();
    // Runs `function` on the link's thread, then shows what the link produced.
    void inLink(const std::function<void()> &function);
    // Queues `function` for the link's thread; what it produces comes with a batch. Without the
    // link's thread it runs now and is shown at once.
    void request(std::function<void()> function);
    void takeBatch();
    // Shows what the link handed over: for at most `sliceMs` (the rest on the next turn of the
    // event loop), or everything when negative.
    void showEvents(int sliceMs);
    // The page's own module's event: shown unless another module is (showModule()).
    void deliver(uwb::LinkEvent &event);
    void present(uwb::LinkEvent &event);
    // The events of the module shown on the page: its lines, labels and configuration results.
    void deliverShown(uwb::LinkEvent &event);
    // Where the page's GET/SET and clear go: the shown module's link.
    uwb::SerialLink *shownLink() const;
    void postShown(std::function<void()> function);
    void emitSample(const uwb::RangingSample &sample);
    void attachHub();
    void showPorts(const QList<uwb::ListedPort> &ports, bool report);
    void applyPortToolTips();
    void applyOpenStateUi(bool opened, const QString &statusText);
    uwb::SerialSettings shownSettings() const;
    void showStatus(const QString &text, int timeoutMs);
    void showRate(double rate);
    void updateInspectionWanted();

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

    std::unique_ptr<uwb::ModuleClient> m_client; // the module: its link on a thread of its own
    std::vector<uwb::LinkEvent> m_queue; // taken from the link; shown up to m_queueHead
    size_t m_queueHead = 0;
    std::vector<uwb::LinkEvent> m_taken; // a take while the queue is not yet shown, emptied
    std::unique_ptr<uwb::FrameInfoBuilder> m_frameInfo; // inspection maps, built as they are shown
    QStringList m_lastListedPorts;
    QStringList m_portToolTips;
    bool m_open = false;
    bool m_portsListed = false; // the first full listing ran
    bool m_portsListedLater = false; // by listFirstPorts(), after initializeUi()
    bool m_linkThreadWanted = true;
    OpenHandler m_openHandler;
    uwb::ModuleClient *m_shown = nullptr; // another module shown instead of the page's own
    uwb::ReceiveLines *m_shownKept = nullptr; // where the shown module's lines go when it leaves
    uwb::ReceiveLines m_ownLines{1}; // the page's module's lines while another is shown
    std::unique_ptr<uwb::SampleHub> m_ownHub; // when the window gives none
    uwb::SampleHub *m_hub = nullptr;
    quint16 m_module = 0;
    // Whether the inspection map and the unpacked sample have listeners (they are dear to make).
    bool m_mapsWanted = false;
    bool m_unpackedWanted = false;
    bool m_framesWanted = false;
    quint32 m_crcErrorCount = 0;
};
