#pragma once

// The serial page's protocol side without a port or a widget: fed the bytes the port read, it
// cuts them into text and frames, logs them, dispatches frames by command and runs the
// configuration read (pairing the two responses, adding EUI and elevation table). Results leave
// as signals; log lines, the follow-up requests and the two results of every frame (its
// inspection map and its ranging sample) go to the output the owner gives it, which passes them
// on as its own signals without a second signal activation per frame.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <memory>

#include "link/inspectableframe.h"
#include "link/rangingsample.h"

namespace uwb {

class FrameInfoBuilder;
class StreamReader;
struct StreamItem;
struct SetPacket;

class LinkSessionOutput
{
public:
    virtual ~LinkSessionOutput() = default;
    virtual void appendLogLine(const QString &text) = 0; // receive view and log file
    virtual void writeLogFile(const QString &text) = 0;  // log file only
    virtual void beginLogBatch() = 0;                   // the lines of one read go to the file together
    virtual void endLogBatch() = 0;
    virtual void requestEuiAndEleLut() = 0;             // after a successful pairing
    // Inspection maps are the dearest step per frame; they are built only while someone listens.
    virtual bool wantsInspection() const = 0;
    virtual void frameInspected(const QVariantMap &frameInfo) = 0; // every frame, while wanted
    // Every frame, while wanted, before its map is built: true takes the frame to build its map
    // elsewhere (on the thread that shows it), and frameInspected() is not called for it.
    virtual bool takeFrameForInspection(const InspectableFrame &frame)
    {
        Q_UNUSED(frame)
        return false;
    }
    virtual void rangingSampleParsed(const RangingSample &sample) = 0; // every 0x01 frame, also with a bad CRC
};

class LinkSession : public QObject
{
    Q_OBJECT

public:
    explicit LinkSession(LinkSessionOutput &output, QObject *parent = nullptr);
    ~LinkSession() override;

    // Bytes read from the port. They are handled at once unless a handling or a send is under way;
    // then after it (`evenWhileSending` handles them inside a send as well).
    void feed(const QByteArray &bytes, bool evenWhileSending = false);
    // A blocking write is under way: bytes fed meanwhile wait until it ends.
    void beginSend();
    void endSend();
    void clearBuffer();

    // GET_CONFIG was sent: the stored responses and the map are dropped and a read result is due.
    void startRead();
    // The port closed: no read result is due any more; the stored responses and the map stay.
    void cancelRead() { m_readPending = false; }
    bool mapValid() const { return m_mapValid; }
    const QVariantMap &configMap() const { return m_configMap; }
    // The nine SET packets over the last read configuration with `override` laid over it; the
    // three "[CFG_APPLY]" lines go to the log file. False with "Read config first" before a read.
    bool buildPackets(const QVariantMap &override, QVector<SetPacket> *packets, QString *error);

    quint32 crcErrorCount() const { return m_crcErrorCount; }
    void resetCrcErrorCount();
    // Ranging frames since the last call.
    quint32 takeRangingFrameCount();
    void resetRangingFrameCount() { m_rangingFrameCount = 0; }

signals:
    void crcErrorCountChanged(quint32 count);
    void uwbExtAoaRawSample(int deltaPhase);
    void uwbExtPitchRawSample(int deltaPhase);
    void uwbConfigReadResult(bool ok, QString message);
    void uwbConfigReadData(QVariantMap configMap);
    void uwbConfigSetResult(bool ok, uchar responseCmd, uchar status, QString message);

private:
    void drain();
    void drainIfIdle();
    void handleText(const QByteArray &bytes);
    void handleFrame(const StreamItem &item);
    void countCrc(bool crcOk);
    void handleRanging(const StreamItem &item);
    void handleRangingExt(const StreamItem &item);
    void handleBasicResponse(const StreamItem &item);
    void handleSetResponse(const StreamItem &item);
    void handleExtResponse(const StreamItem &item);
    void handleEuiResponse(const StreamItem &item);
    void handleEleLutResponse(const StreamItem &item);
    void handleDebug(const StreamItem &item);
    void reportReadResult(bool ok, const QString &message);
    void pairResponses();

    LinkSessionOutput &m_out;
    std::unique_ptr<StreamReader> m_reader;
    std::unique_ptr<FrameInfoBuilder> m_frameInfo;
    bool m_draining = false;
    int m_sendDepth = 0;

    QByteArray m_lastBasic;
    QByteArray m_lastExt;
    QByteArray m_lastEleLut;
    QString m_euiText;
    QVariantMap m_configMap;
    bool m_mapValid = false;
    bool m_readPending = false;

    quint32 m_crcErrorCount = 0;
    quint32 m_rangingFrameCount = 0;
};

} // namespace uwb
