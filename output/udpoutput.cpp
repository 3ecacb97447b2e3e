#include "output/udpoutput.h"

#include "output/backoff.h"
#include "output/outputsample.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QThread>
#include <QUdpSocket>

namespace uwb {
namespace {
constexpr int kBatch = 256;
constexpr int kIdleWaitMs = 100;
// Samples are sent in batches each tick: a few hundred wake-ups a second at any rate.
constexpr int kTickMs = 20;
} // namespace

UdpOutput::UdpOutput(const OutputSettings &settings, const OutputTarget &target)
    : SampleOutput(settings, target)
{
}

UdpOutput::~UdpOutput()
{
    stop(0);
}

void UdpOutput::work()
{
    QUdpSocket socket;
    QHostAddress address;
    Backoff backoff;
    QDeadlineTimer retry(0);
    std::vector<SampleQueue::Entry> batch;
    batch.reserve(kBatch);
    QByteArray datagram;
    datagram.reserve(1024);
    while (!finished(true)) {
        if (address.isNull()) {
            if (stopping())
                break;
            if (!retry.hasExpired()) {
                // Samples arriving meanwhile change nothing: only the retry time (or a stop) does.
                queue().pause(int(qMin<qint64>(retry.remainingTime(), kIdleWaitMs)));
                continue;
            }
            // Looked up here, on the output's thread: a slow name server holds up nothing else.
            const QHostInfo info = QHostInfo::fromName(target().host);
            if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
                setLink(OutputState::Reconnecting,
                        QStringLiteral("host %1 not found: %2").arg(target().host, info.errorString()));
                retry = QDeadlineTimer(backoff.next());
                continue;
            }
            address = info.addresses().constFirst();
            backoff.reset();
            setLink(OutputState::Connected);
        }
        queue().peek(batch, kBatch);
        if (batch.empty()) {
            queue().pause(kTickMs);
            continue;
        }
        quint64 done = 0;
        quint64 sent = 0;
        for (const SampleQueue::Entry &e : batch) {
            datagram.resize(0);
            appendSampleObject(datagram, e.sample);
            if (socket.writeDatagram(datagram, address, target().port) != datagram.size()) {
                if (socket.error() == QAbstractSocket::TemporaryError)
                    break; // the send buffer is full: the rest go on the next round
                // A datagram the network refuses is lost; the next one may pass.
                addLost(1);
            } else {
                ++sent;
            }
            done = e.sequence;
        }
        addSent(sent);
        if (done)
            queue().popThrough(done);
        else
            QThread::usleep(500); // the socket's buffer drains by itself

    }
}

} // namespace uwb
