// The serial page's display side: the link's events shown in the order it made them, as the
// receive view's lines, the labels, the port list and the page's signals.

#include "serial/serialconfigpagecontroller.h"

#include "link/frameinfo.h"
#include "link/rangingsampleargs.h"
#include "link/moduleclient.h"
#include "link/seriallink.h"
#include "serial/serialreceiveview.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <iterator>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

namespace {
constexpr int kStatusMs = 2000;

// What the page shows of the module it shows: its lines, labels and configuration results.
bool isShownModuleEvent(uwb::LinkEvent::Kind kind)
{
    using E = uwb::LinkEvent;
    switch (kind) {
    case E::Line:
    case E::CrcCount:
    case E::Rate:
    case E::ReadResult:
    case E::ReadData:
    case E::SetResult:
    case E::AoaRaw:
    case E::PitchRaw:
    case E::ClearView:
        return true;
    default:
        return false;
    }
}
constexpr int kShowSliceMs = 8; // shown per turn of the event loop, at most
}

void SerialConfigPageController::takeBatch()
{
    showEvents(kShowSliceMs);
}

void SerialConfigPageController::showEvents(int sliceMs)
{
    if (!m_client || !link())
        return;
    if (m_queueHead == m_queue.size()) {
        m_client->takeEvents(m_queue); // the emptied queue's storage goes back to the link
        m_queueHead = 0;
    } else {
        m_client->takeEvents(m_taken);
        std::move(m_taken.begin(), m_taken.end(), std::back_inserter(m_queue));
        m_taken.clear();
    }
    // A slot may open a modal box (a nested event loop) that takes the next batch from inside:
    // each event leaves the queue before it is shown, so the order holds either way. A long
    // batch (a fast stream, or everything that came during a stall) is shown in slices, so the
    // window paints and takes input in between.
    QElapsedTimer slice;
    slice.start();
    while (m_queueHead < m_queue.size()) {
        if (sliceMs >= 0 && slice.elapsed() >= sliceMs) {
            QTimer::singleShot(0, this, &SerialConfigPageController::takeBatch);
            return;
        }
        uwb::LinkEvent event = std::move(m_queue[m_queueHead++]);
        deliver(event);
    }
    if (m_queueHead == m_queue.size()) {
        m_queue.clear();
        m_queueHead = 0;
    }
}

void SerialConfigPageController::deliver(uwb::LinkEvent &e)
{
    if (m_shown && isShownModuleEvent(e.kind)) {
        // Another module has the view, the labels and GET/SET; this one keeps its count and its
        // recent lines, for when it is shown again.
        if (e.kind == uwb::LinkEvent::CrcCount)
            m_crcErrorCount = quint32(e.value);
        else if (e.kind == uwb::LinkEvent::Line)
            m_ownLines.append(e.text);
        else if (e.kind == uwb::LinkEvent::ClearView)
            m_ownLines.clear();
        return;
    }
    present(e);
}

void SerialConfigPageController::present(uwb::LinkEvent &e)
{
    using E = uwb::LinkEvent;
    switch (e.kind) {
    case E::Line:
        if (m_view)
            m_view->appendLine(e.text);
        break;
    case E::Sample: // not made while the link has its hub
        emitSample(e.sample);
        break;
    case E::Frame:
        passFrame(e.frame);
        break;
    case E::AoaRaw:
        emit uwbExtAoaRawSample(e.value);
        break;
    case E::PitchRaw:
        emit uwbExtPitchRawSample(e.value);
        break;
    case E::ReadResult:
        emit uwbConfigReadResult(e.ok, e.text);
        break;
    case E::ReadData:
        emit uwbConfigReadData(e.map);
        break;
    case E::SetResult:
        emit uwbConfigSetResult(e.ok, e.responseCmd, e.status, e.text);
        break;
    case E::CrcCount:
        m_crcErrorCount = quint32(e.value);
        if (m_crcErrorLabel)
            m_crcErrorLabel->setText(QStringLiteral("CRC错误: %1").arg(m_crcErrorCount));
        break;
    case E::Rate:
        showRate(e.rate);
        break;
    case E::OpenState:
        applyOpenStateUi(e.ok, e.text);
        break;
    case E::Ports:
        showPorts(e.ports, e.ok);
        break;
    case E::ClearView:
        if (m_view)
            m_view->clear();
        break;
    case E::ApplyDone: // the module client's business; the page shows the answers
        break;
    }
}

void SerialConfigPageController::deliverShown(uwb::LinkEvent &e)
{
    if (!isShownModuleEvent(e.kind))
        return; // its open state and ports are the module list's
    if (e.kind == uwb::LinkEvent::CrcCount) {
        if (m_crcErrorLabel)
            m_crcErrorLabel->setText(QStringLiteral("CRC错误: %1").arg(e.value));
        return;
    }
    present(e); // as the page's own module's would be
}

void SerialConfigPageController::passFrame(const uwb::InspectableFrame &f)
{
    emit frameCut(f);
    if (m_mapsWanted)
        emit uwbStructFrameReceived(m_frameInfo->build(f.bytes, f.command, f.receivedCrc, f.computedCrc, f.crcOk));
}

void SerialConfigPageController::emitSample(const uwb::RangingSample &sample)
{
    emit rangingSampleReceived(sample);
    if (m_unpackedWanted)
        uwb::callWithRangingArgs(sample, [this](auto... a) { emit uwbFrameParsed(a...); });
}

void SerialConfigPageController::showPorts(const QList<uwb::ListedPort> &ports, bool report)
{
    QStringList names;
    names.reserve(ports.size());
    m_portToolTips.clear();
    for (const uwb::ListedPort &port : ports) {
        names.append(port.name);
        m_portToolTips.append(port.toolTip);
    }
    const QString remembered = m_portName->currentText();
    // A name that was not among the listed ports was typed by the user; the silent refresh
    // keeps it instead of jumping to the first listed port.
    const bool typed = !remembered.isEmpty() && !m_lastListedPorts.contains(remembered);

    // Refilling an unchanged list would give the same items and selection, but it would also
    // reset an open drop-down's highlight and the cursor of a name being typed every second.
    bool unchanged = m_portName->count() == names.size();
    for (int i = 0; unchanged && i < names.size(); ++i)
        unchanged = m_portName->itemText(i) == names.at(i);
    const int current = m_portName->currentIndex();
    if (unchanged
        && ((current >= 0 && m_portName->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive) == current)
            || (current < 0 && !report && typed))) {
        m_lastListedPorts = names;
        applyPortToolTips();
        if (report)
            showStatus(QStringLiteral("Ports refreshed: %1").arg(names.size()), kStatusMs);
        return;
    }

    m_portName->clear();
    m_portName->addItems(names);
    m_lastListedPorts = names;
    applyPortToolTips();

    const int index = m_portName->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        m_portName->setCurrentIndex(index);
    } else if (!report && typed) {
        m_portName->setCurrentIndex(-1);
        m_portName->setEditText(remembered);
    } else if (!names.isEmpty()) {
        m_portName->setCurrentIndex(0);
    }

    if (report)
        showStatus(QStringLiteral("Ports refreshed: %1").arg(names.size()), kStatusMs);
}

void SerialConfigPageController::applyPortToolTips()
{
    for (int i = 0; i < m_portName->count() && i < m_portToolTips.size(); ++i) {
        const QString &tip = m_portToolTips.at(i);
        if (m_portName->itemData(i, Qt::ToolTipRole).toString() != tip)
            m_portName->setItemData(i, tip.isEmpty() ? QVariant() : QVariant(tip), Qt::ToolTipRole);
    }
}

void SerialConfigPageController::applyOpenStateUi(bool opened, const QString &statusText)
{
    m_open = opened;
    m_openPort->setText(opened ? QStringLiteral("Close Serial") : QStringLiteral("Open Serial"));
    if (m_status)
        m_status->setText(statusText);
    showStatus(statusText, kStatusMs);
    emit serialStatusTextChanged(opened ? QStringLiteral("Serial: opened") : QStringLiteral("Serial: closed"));
    emit serialOpenStateChanged(opened);
}

void SerialConfigPageController::showStatus(const QString &text, int timeoutMs)
{
    emit statusMessage(text, timeoutMs);
}

void SerialConfigPageController::showRate(double rate)
{
    if (m_rateLabel)
        m_rateLabel->setText(QStringLiteral("接收频率: %1 Hz").arg(rate, 0, 'f', 1));
}
