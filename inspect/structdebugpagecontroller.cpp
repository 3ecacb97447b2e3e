#include "inspect/structdebugpagecontroller.h"
#include "inspect/structdebugpageparts.h"

#include "inspect/fieldcolumns.h"
#include "inspect/framelistmodel.h"
#include "inspect/framelistview.h"
#include "inspect/framelisting.h"
#include "inspect/headerlabel.h"
#include "inspect/valuepresentation.h"
#include "link/frameinfokeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVariantList>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

using uwb::inspect::DisplayMode;
using uwb::inspect::FrameListModel;

namespace {

using uwb::inspect::kStructTypeProperty;
using uwb::inspect::kWaitingText;
constexpr int kClearMessageMs = 1500;

// Writes into the cell's item where it has one, so items are created only for cells that have none
// yet. New items are made read-only.
void setCell(QTableWidget *table, int row, int column, const QString &text)
{
    if (QTableWidgetItem *existing = table->item(row, column)) {
        existing->setText(text);
        return;
    }
    auto *cell = new QTableWidgetItem(text);
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, column, cell);
}

} // namespace

StructDebugPageController::StructDebugPageController(QStatusBar *statusBar, QObject *parent)
    : QObject(parent)
    , m_statusBar(statusBar)
    , m_displayTimer(new QTimer(this))
    , m_listTimer(new QTimer(this))
{
    if (m_statusBar)
        connect(this, &StructDebugPageController::statusMessage, m_statusBar, &QStatusBar::showMessage);
    m_listTimer->setSingleShot(true);
    m_listTimer->setInterval(kListPaintIntervalMs);
    connect(m_listTimer, &QTimer::timeout, this, &StructDebugPageController::publishLists);
    m_displayTimer->setObjectName(QStringLiteral("structDebugDisplayTimer"));
    m_displayTimer->setSingleShot(true);
    m_displayTimer->setInterval(kDisplayIntervalMs);
    connect(m_displayTimer, &QTimer::timeout, this, &StructDebugPageController::showPendingFrame);
}

void StructDebugPageController::setTimeSource(TimeSource source)
{
    m_timeSource = std::move(source);
}

void StructDebugPageController::setModuleNamer(ModuleNamer namer)
{
    m_moduleNamer = std::move(namer);
}

QTime StructDebugPageController::receiveTime()
{
    if (m_timeSource)
        return m_timeSource();
    // The local-time conversion runs once per second; within it only the milliseconds change.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    // Rounds down for times before the epoch too, where plain division rounds towards zero: -1 ms
    // gives second -1, leaving 999 ms to add below rather than a negative count.
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    // The validity test covers the first call, when no second has been converted yet.
    if (second != m_cachedSecond || !m_cachedSecondTime.isValid()) {
        m_cachedSecond = second;
        m_cachedSecondTime = QDateTime::fromMSecsSinceEpoch(second * 1000).time();
    }
    return m_cachedSecondTime.addMSecs(int(ms - second * 1000));
}

// Finds the list of a structure type, or makes it with its own tab at the first frame of that
// type. Null until buildBody has made the tabs.
QListView *StructDebugPageController::listForType(const QString &type)
{
    if (!m_typeTabs)
        return nullptr;
    if (QListView *list = m_typeLists.value(type))
        return list;
    QListView *list = createList(type);
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &StructDebugPageController::onCurrentChanged);
    m_typeTabs->addTab(list, type);
    // From here on publishLists reaches the list, and further frames of the type find it instead
    // of opening another tab.
    m_typeLists.insert(type, list);
    return list;
}

QListView *StructDebugPageController::currentList() const
{
    return m_typeTabs ? qobject_cast<QListView *>(m_typeTabs->currentWidget()) : nullptr;
}

FrameListModel *StructDebugPageController::modelOf(const QListView *list)
{
    // The cast holds because createList gives each list a FrameListModel; a list from elsewhere
    // must not be passed in.
    return list ? static_cast<FrameListModel *>(list->model()) : nullptr;
}

qint64 StructDebugPageController::currentIdOf(const QListView *list)
{
    const QModelIndex current = list ? list->currentIndex() : QModelIndex();
    // -1 stands for no current row; callers take any id from 0 up as a frame.
    return current.isValid() ? modelOf(list)->idAt(current.row()) : -1;
}

qint64 StructDebugPageController::lastIdOf(const QListView *list)
{
    const FrameListModel *model = modelOf(list);
    return model ? model->idAt(model->rowCount() - 1) : -1;
}

void StructDebugPageController::onStructFrameReceived(QVariantMap frameInfo)
{
    uwb::inspect::HeldFrame &frame = holdNext();
    uwb::inspect::holdFrameInto(frameInfo, &frame);
    frameInfo = QVariantMap(); // a map of the link's own form is not kept: it is rebuilt when shown
    frameHeld(frame);
}

void StructDebugPageController::onFrameCut(const uwb::InspectableFrame &cut)
{
    uwb::inspect::HeldFrame &frame = holdNext();
    uwb::inspect::holdFrameInto(cut, &frame);
    frameHeld(frame);
}

uwb::inspect::HeldFrame &StructDebugPageController::holdNext()
{
    return m_frames.append(m_nextId++);
}

// `frame` is the newest held frame, its contents written.
void StructDebugPageController::frameHeld(uwb::inspect::HeldFrame &frame)
{
    frame.received = receiveTime();
    if (frame.module != 0 && !m_severalModules) {
        if (m_firstModule == 0)
            m_firstModule = frame.module;
        else if (frame.module != m_firstModule)
            m_severalModules = true;
    }
    ++m_total;
    if (!frame.crcOk)
        ++m_crcErrors;
    // The lists, counts and table of a hidden page catch up when it is shown.
    if (!pageShown())
        return;
    if (m_followCheck->isChecked() && (m_shownType.isEmpty() || frame.type == m_shownType)) {
        // The shown list takes the frame: its newest item is selected at the display tick, which
        // gives the lists their frames too.
        m_listTimer->stop();
        if (!m_displayTimer->isActive())
            startTick(m_displayTimer);
        return;
    }
    scheduleListTick();
}

bool StructDebugPageController::pageShown() const
{
    return m_root && m_root->isVisible();
}

bool StructDebugPageController::eventFilter(QObject *watched, QEvent *event)
{
    // Only notices the show event; it is passed on, so the page still handles it as usual.
    if (watched == m_root && event->type() == QEvent::Show)
        onPageShown();
    return QObject::eventFilter(watched, event);
}

void StructDebugPageController::onPageShown()
{
    // Before the page's first paint: it shows what a page kept current would show.
    m_listTimer->stop();
    publishLists();
    // The newest frame is already on screen then, so a display tick left from before has nothing
    // to add. If there was nothing to select, that tick is left to run.
    if (m_followCheck->isChecked() && selectNewest())
        m_displayTimer->stop();
}

void StructDebugPageController::scheduleListTick()
{
    // No tick when the newest id is already published, nor when either timer is running, since
    // both timers end in publishLists.
    if (pageShown() && m_publishedId < m_nextId - 1 && !m_displayTimer->isActive() && !m_listTimer->isActive())
        startTick(m_listTimer);
}

void StructDebugPageController::startTick(QTimer *timer)
{
    // A frame after a quiet spell is shown one interval later; while frames keep coming, every
    // tick would replace the frame on screen (faster than it can be read), so ticks are spaced.
    const int interval = m_tickInterval;
    const int spacing = qMax(interval, streamTickMs());
    // Without an earlier tick, as after a clear, the spacing counts as passed and only the
    // interval is waited.
    const qint64 sinceTick = m_sinceTick.isValid() ? m_sinceTick.elapsed() : spacing;
    // With an interval of 50 and a spacing of 200, a frame 30 ms after the last tick waits 170 ms,
    // and one 180 ms after it waits the minimum of 50.
    timer->start(int(qMax<qint64>(interval, spacing - sinceTick)));
}

int StructDebugPageController::streamTickMs() const
{
    // A tick repaints rows, cells and the dump across the page's width and height: a larger page
    // (in device pixels) spaces the ticks of a stream more, so that what it paints per second
    // grows about with its side rather than its area.
    if (!m_root)
        return kStreamTickMs;
    const qreal ratio = m_root->devicePixelRatioF();
    const qreal pixels = qreal(m_root->width()) * m_root->height() * ratio * ratio;
    // A page with four times the reference pixels doubles the spacing, as the root of 4 is 2; one
    // at or below the reference keeps kStreamTickMs.
    return qRound(kStreamTickMs * qMax<qreal>(1, std::sqrt(pixels / kStreamReferencePixels)));
}

void StructDebugPageController::publishLists()
{
    if (!m_allList)
        return;
    // Counted from every publish, including those of a tab change or of the page being shown, so
    // the next streamed tick keeps its distance from these as well.
    m_sinceTick.start();
    const qint64 newest = m_nextId - 1;
    if (m_publishedId < newest) {
        // The held frames that came since the last publish, to the end of their lists.
        const int fresh = int(qMin<qint64>(newest - m_publishedId, m_frames.size()));
        spaceTicks(fresh);
        FrameListModel *allModel = modelOf(m_allList);
        // Oldest first, so each list keeps the order of arrival. A type seen for the first time
        // gets its tab on the way.
        for (int index = m_frames.size() - fresh; index < m_frames.size(); ++index) {
            const uwb::inspect::HeldFrame &frame = m_frames.at(index);
            allModel->appendPending(frame.id);
            if (QListView *list = listForType(frame.type))
                modelOf(list)->appendPending(frame.id);
        }
        m_publishedId = newest;
    }
    // Each list is told the oldest held id, even one that got no new frame, because the ring may
    // have dropped frames it still lists.
    const qint64 oldest = m_frames.oldestId();
    {
        // The lists' own current-row changes while rows come and go are not the user's choice.
        const QScopedValueRollback<bool> guard(m_selecting, true);
        modelOf(m_allList)->publish(oldest);
        for (QListView *list : std::as_const(m_typeLists))
            modelOf(list)->publish(oldest);
    }
    updateSummary();
}

void StructDebugPageController::spaceTicks(int fresh)
{
    // A list given more frames per tick than it shows rows is repainted whole at every tick:
    // then a taller list waits longer, so the rows painted per second do not grow with it.
    const QListView *list = currentList();
    // An estimate from the font's height. Without a list it is 0, which leaves the stretch at 1
    // below.
    const int rows = list ? list->viewport()->height() / qMax(1, list->fontMetrics().height()) : 0;
    // Rows of a scaled screen count by their device pixels.
    const qreal ratio = list ? list->devicePixelRatioF() : 1;
    // Device pixels grow with the square of the ratio: 40 rows at ratio 2 weigh as 160. Twice
    // kRowsPerTick doubles the interval, and fewer rows never shorten it.
    const qreal stretch = fresh >= rows ? qMax<qreal>(1, rows * ratio * ratio / kRowsPerTick) : 1;
    // Kept apart from the timers because startTick passes them a longer wait at times; startTick
    // and onFollowToggled read the plain interval here.
    m_tickInterval = qRound(kDisplayIntervalMs * stretch);
    m_displayTimer->setInterval(m_tickInterval);
    m_listTimer->setInterval(m_tickInterval);
}

// Makes the frame the list's current row without showing it: showFrame is left to the caller or to
// the next display tick. False when the list is null or has no row for the id.
bool StructDebugPageController::selectItem(QListView *list, qint64 id)
{
    FrameListModel *model = modelOf(list);
    const int row = model ? model->rowOf(id) : -1;
    if (row < 0)
        return false;
    // Without the guard onCurrentChanged would take this for the user's choice and switch
    // following off.
    const QScopedValueRollback<bool> guard(m_selecting, true);
    list->setCurrentIndex(model->index(row));
    return true;
}

// Selects and shows the newest item of the shown list.
bool StructDebugPageController::selectNewest()
{
    QListView *list = currentList();
    const qint64 id = lastIdOf(list);
    if (!selectItem(list, id))
        return false;
    showFrame(id);
    return true;
}

void StructDebugPageController::showPendingFrame()
{
    // A tick left over from before the page was hidden does nothing; onPageShown catches up later.
    if (!pageShown())
        return;
    m_listTimer->stop();
    // Published before selecting, because selectNewest takes the last row the model has. One tick
    // thus serves the lists and the table.
    publishLists();
    if (m_followCheck->isChecked())
        selectNewest();
}

void StructDebugPageController::showFrame(qint64 id)
{
    const uwb::inspect::HeldFrame *frame = m_frames.find(id);
    if (!frame || !m_fieldTable || !m_rawHexEdit)
        return;
    const DisplayMode mode = m_displayModeCombo && m_displayModeCombo->currentIndex() == int(DisplayMode::Hexadecimal)
        ? DisplayMode::Hexadecimal
        : DisplayMode::UnitConverted;
    if (id == m_shownId && int(mode) == m_shownMode)
        return; // held frames do not change
    const QVariantMap info = uwb::inspect::frameInfoOf(*frame);

    // Only what changed is written, so only that is repainted: the header row when the mode
    // changes, the cells whose texts differ (a cell's setText ignores an equal text), the dump.
    if (m_headerLabel) {
        QString header = QStringLiteral("%1    CRC16: in=%2 calc=%3")
                             .arg(uwb::inspect::heldFrameText(*frame), info.value(uwb::infokey::crcInText()).toString(),
                                  info.value(uwb::infokey::crcCalcText()).toString());
        if (m_severalModules && m_moduleNamer && frame->module != 0)
            header += QStringLiteral("    模块: %1").arg(m_moduleNamer(frame->module));
        m_headerLabel->showText(header);
    }
    if (int(mode) != m_shownMode) {
        m_fieldTable->setHorizontalHeaderLabels(
            {QStringLiteral("字段"), QStringLiteral("类型"),
             mode == DisplayMode::Hexadecimal ? QStringLiteral("16进制值") : QStringLiteral("单位换算值"),
             QStringLiteral("中文说明")});
        m_fieldColumns->reset();
    }
    m_shownId = id;
    m_shownMode = int(mode);

    const QVariantList fields = info.value(uwb::infokey::fields()).toList();
    m_fieldTable->setRowCount(int(fields.size()));
    QStringList names;
    for (int row = 0; row < fields.size(); ++row) {
        const QVariantMap field = fields.at(row).toMap();
        const uwb::inspect::PresentedField shown = uwb::inspect::presentField(field, mode);
        names.append(field.value(uwb::infokey::rowName()).toString());
        setCell(m_fieldTable, row, 0, names.last());
        m_fieldTable->item(row, 0)->setToolTip(names.last()); // whole, where the column elides it
        setCell(m_fieldTable, row, 1, field.value(uwb::infokey::rowType()).toString());
        setCell(m_fieldTable, row, 2, shown.value);
        setCell(m_fieldTable, row, 3, shown.note);
    }
    // Names differ only between structures; measured once per structure shown.
    if (!m_fittedTypes.contains(frame->type)) {
        m_fittedTypes.insert(frame->type);
        m_fieldColumns->fitNames(names);
    }
    const QString rawHex = info.value(uwb::infokey::rawHex()).toString();
    if (rawHex != m_shownRawHex) {
        m_rawHexEdit->setPlainText(rawHex);
        m_shownRawHex = rawHex;
    }
}

void StructDebugPageController::updateSummary()
{
    // The first two count since the last clear, including frames the ring has dropped; the third
    // is what is held now and stops at the ring's size.
    if (m_summaryLabel)
        m_summaryLabel->setText(uwb::inspect::summaryText(m_total, m_crcErrors, m_frames.size()));
}

void StructDebugPageController::onClearClicked()
{
    m_frames.clear();
    m_nextId = 1;
    m_publishedId = 0;
    m_sinceTick.invalidate();
    m_displayTimer->stop();
    m_listTimer->stop();
    m_total = 0;
    m_crcErrors = 0;
    m_firstModule = 0;
    m_severalModules = false;
    if (m_allList) {
        const QScopedValueRollback<bool> guard(m_selecting, true);
        modelOf(m_allList)->clearFrames();
    }
    // Forgotten before their tabs go: the tab changes on the way publish to the remaining lists.
    m_typeLists.clear();
    if (m_typeTabs) {
        for (int index = m_typeTabs->count() - 1; index >= 1; --index) {
            QWidget *page = m_typeTabs->widget(index);
            m_typeTabs->removeTab(index);
            delete page;
        }
        m_typeTabs->setCurrentIndex(0);
    }
    m_shownId = -1;
    if (m_fieldTable)
        m_fieldTable->setRowCount(0);
    if (m_rawHexEdit)
        m_rawHexEdit->clear();
    m_shownRawHex.clear();
    if (m_headerLabel)
        m_headerLabel->showText(QString::fromUtf8(kWaitingText));
    updateSummary();
    emit statusMessage(QStringLiteral("结构体调试页已清空"), kClearMessageMs);
}

void StructDebugPageController::onFollowToggled(bool checked)
{
    if (!checked) {
        // Stopped first, because scheduleListTick starts nothing while the display tick is
        // running. The frames that tick would have published then come with the list tick.
        m_displayTimer->stop();
        scheduleListTick();
        return;
    }
    // The lists are brought up to date at once, so the last row is really the newest frame when it
    // is selected.
    m_listTimer->stop();
    publishLists();
    QListView *list = currentList();
    // The newest item is selected at once and shown at the display tick.
    if (selectItem(list, lastIdOf(list)) && !m_displayTimer->isActive())
        m_displayTimer->start(m_tickInterval);
}

void StructDebugPageController::onDisplayModeChanged(int)
{
    // The current row is shown again in the new mode; with no current row the table waits for the
    // next frame shown.
    const qint64 id = currentIdOf(currentList());
    if (id >= 0)
        showFrame(id);
}

void StructDebugPageController::onTabChanged(int index)
{
    // With no tab left the index is -1 and the widget null, which ends the slot here.
    auto *list = m_typeTabs ? qobject_cast<QListView *>(m_typeTabs->widget(index)) : nullptr;
    if (!list)
        return;
    m_shownType = list == m_allList ? QString() : list->property(kStructTypeProperty).toString();
    m_listTimer->stop();
    // Published before the rows are read, as frames may have come since the last tick.
    publishLists();
    // A tab visited before shows the row it was left on; one without a current row selects its
    // newest frame.
    if (const qint64 current = currentIdOf(list); current >= 0) {
        showFrame(current);
        return;
    }
    const qint64 id = lastIdOf(list);
    if (selectItem(list, id))
        showFrame(id);
}

void StructDebugPageController::onCurrentChanged(const QModelIndex &current)
{
    QListView *list = currentList();
    // Let through only for a row of the shown list that the page did not select itself. Changes in
    // the lists of other tabs must not replace the frame on screen.
    if (!current.isValid() || m_selecting || !list || current.model() != list->model())
        return;
    // A pending display tick would move on to the newest frame, away from the row just chosen.
    m_displayTimer->stop();
    // Unchecking the box runs onFollowToggled, which schedules the list tick. The call below
    // serves the case where following was already off, and starts nothing if a tick is running.
    if (m_followCheck && m_followCheck->isChecked())
        m_followCheck->setChecked(false);
    scheduleListTick();
    showFrame(modelOf(list)->idAt(current.row()));
}
