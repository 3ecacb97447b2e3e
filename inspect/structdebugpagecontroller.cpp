#include "inspect/structdebugpagecontroller.h"

#include "inspect/fieldcolumns.h"
#include "inspect/framelistmodel.h"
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

using uwb::inspect::DisplayMode;
using uwb::inspect::FrameListModel;

namespace {

const char *const kStructTypeProperty = "structType";
const char *const kAllType = "__all__";
constexpr int kListWidth = 436;
constexpr int kTabsWidth = 440;
constexpr int kClearMessageMs = 1500;
const QList<int> kColumnWidths{125, 82, 230, 520};
const char *const kWaitingText = "等待接收结构体";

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
    , statusBar(statusBar)
    , displayTimer(new QTimer(this))
    , listTimer(new QTimer(this))
{
    listTimer->setSingleShot(true);
    listTimer->setInterval(kListPaintIntervalMs);
    connect(listTimer, &QTimer::timeout, this, &StructDebugPageController::publishLists);
    displayTimer->setObjectName(QStringLiteral("structDebugDisplayTimer"));
    displayTimer->setSingleShot(true);
    displayTimer->setInterval(kDisplayIntervalMs);
    connect(displayTimer, &QTimer::timeout, this, &StructDebugPageController::showPendingFrame);
}

void StructDebugPageController::setTimeSource(TimeSource source)
{
    timeSource = std::move(source);
}

QTime StructDebugPageController::receiveTime()
{
    if (timeSource)
        return timeSource();
    // The local-time conversion runs once per second; within it only the milliseconds change.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != cachedSecond || !cachedSecondTime.isValid()) {
        cachedSecond = second;
        cachedSecondTime = QDateTime::fromMSecsSinceEpoch(second * 1000).time();
    }
    return cachedSecondTime.addMSecs(int(ms - second * 1000));
}

QWidget *StructDebugPageController::buildUi(QWidget *container)
{
    if (root)
        return root;
    root = new QWidget(container);
    root->setObjectName(QStringLiteral("structDebugPage"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    buildHeaderRow(root);
    buildBody(root);
    connectPage();
    // The frames that came while the page was hidden are listed when it is shown.
    root->installEventFilter(this);
    updateSummary();
    return root;
}

void StructDebugPageController::buildHeaderRow(QWidget *page)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto *title = new QLabel(QStringLiteral("结构体调试"), page);
    title->setObjectName(QStringLiteral("labelStructDebugTitle"));
    QFont titleFont = title->font();
    if (titleFont.pointSize() > 0)
        titleFont.setPointSize(titleFont.pointSize() + 2);
    else
        titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);

    summaryLabel = new QLabel(page);
    summaryLabel->setObjectName(QStringLiteral("labelStructDebugSummary"));
    summaryLabel->setStyleSheet(QStringLiteral("QLabel { color: #4b5563; }"));
    // The counts change with every frame: a label whose size follows its text would have the
    // page laid out again each time. A fixed size, wide enough for any count, is never re-laid out.
    summaryLabel->setText(uwb::inspect::summaryText(INT_MAX, INT_MAX, StructDebugPageController::kMaxFrames));
    summaryLabel->setFixedSize(summaryLabel->sizeHint());

    auto *modeLabel = new QLabel(QStringLiteral("显示模式"), page);
    modeLabel->setObjectName(QStringLiteral("labelStructDisplayMode"));
    modeLabel->setStyleSheet(QStringLiteral("QLabel { color: #374151; }"));

    displayModeCombo = new QComboBox(page);
    displayModeCombo->setObjectName(QStringLiteral("comboBoxStructDisplayMode"));
    displayModeCombo->addItem(QStringLiteral("16进制原始值"));
    displayModeCombo->addItem(QStringLiteral("单位换算值"));
    displayModeCombo->setCurrentIndex(int(DisplayMode::UnitConverted));
    displayModeCombo->setFixedWidth(130);

    followCheck = new QCheckBox(QStringLiteral("跟随最新"), page);
    followCheck->setObjectName(QStringLiteral("checkBoxStructFollowLatest"));
    followCheck->setChecked(true);

    clearButton = new QPushButton(QStringLiteral("清空"), page);
    clearButton->setObjectName(QStringLiteral("pushButtonStructClear"));

    row->addWidget(title);
    row->addWidget(summaryLabel);
    row->addStretch(1);
    row->addWidget(modeLabel);
    row->addWidget(displayModeCombo);
    row->addWidget(followCheck);
    row->addWidget(clearButton);
    static_cast<QVBoxLayout *>(page->layout())->addLayout(row);
}

void StructDebugPageController::buildBody(QWidget *page)
{
    auto *splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setObjectName(QStringLiteral("splitterStructDebug"));
    splitter->setChildrenCollapsible(false);

    typeTabs = new QTabWidget(splitter);
    typeTabs->setObjectName(QStringLiteral("tabWidgetStructTypes"));
    typeTabs->setFixedWidth(kTabsWidth);
    typeTabs->setDocumentMode(true);
    typeTabs->setElideMode(Qt::ElideRight);
    typeTabs->setUsesScrollButtons(true);
    allList = createList(QString::fromLatin1(kAllType));
    allList->setObjectName(QStringLiteral("listWidgetStructAll"));
    typeTabs->addTab(allList, QStringLiteral("全部"));

    auto *detail = new QWidget(splitter);
    detail->setObjectName(QStringLiteral("widgetStructDetail"));
    auto *detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(8);

    headerLabel = new uwb::inspect::HeaderLabel(QString::fromUtf8(kWaitingText), detail);
    headerLabel->setObjectName(QStringLiteral("labelStructFrameHeader"));
    headerLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    headerLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    headerLabel->setStyleSheet(QStringLiteral("QLabel { color: #111827; font-weight: 600; }"));

    fieldTable = new QTableWidget(0, 4, detail);
    fieldTable->setObjectName(QStringLiteral("tableWidgetStructFields"));
    fieldTable->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("类型"), QStringLiteral("值"),
                                           QStringLiteral("备注")});
    fieldTable->verticalHeader()->setVisible(false);
    fieldTable->setAlternatingRowColors(true);
    fieldTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    fieldTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fieldTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fieldTable->horizontalHeader()->setStretchLastSection(false);
    fieldColumns = new uwb::inspect::FieldColumns(fieldTable, kColumnWidths);
    fieldTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto *rawTitle = new QLabel(QStringLiteral("原始HEX"), detail);
    rawTitle->setObjectName(QStringLiteral("labelStructRawHex"));
    rawTitle->setStyleSheet(QStringLiteral("QLabel { color: #374151; font-weight: 600; }"));

    rawHexEdit = new QPlainTextEdit(detail);
    rawHexEdit->setObjectName(QStringLiteral("plainTextEditStructRawHex"));
    rawHexEdit->setReadOnly(true);
    rawHexEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    rawHexEdit->setMaximumHeight(130);
    rawHexEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    detailLayout->addWidget(headerLabel);
    detailLayout->addWidget(fieldTable, 1);
    detailLayout->addWidget(rawTitle);
    detailLayout->addWidget(rawHexEdit);

    splitter->addWidget(typeTabs);
    splitter->addWidget(detail);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kTabsWidth, 900});
    static_cast<QVBoxLayout *>(page->layout())->addWidget(splitter, 1);
}

void StructDebugPageController::connectPage()
{
    connect(clearButton, &QPushButton::clicked, this, &StructDebugPageController::onClearClicked);
    connect(followCheck, &QCheckBox::toggled, this, &StructDebugPageController::onFollowToggled);
    connect(displayModeCombo, &QComboBox::currentIndexChanged, this,
            &StructDebugPageController::onDisplayModeChanged);
    connect(allList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &StructDebugPageController::onCurrentChanged);
    connect(typeTabs, &QTabWidget::currentChanged, this, &StructDebugPageController::onTabChanged);
}

QListView *StructDebugPageController::createList(const QString &structType)
{
    auto *list = new QListView(typeTabs);
    list->setModel(new FrameListModel(&frames, list));
    // Items too long for the list lose the middle of their structure name, never the CRC state.
    list->setItemDelegate(new uwb::inspect::FrameItemDelegate(list));
    list->setProperty(kStructTypeProperty, structType);
    list->setFixedWidth(kListWidth);
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

QListView *StructDebugPageController::listForType(const QString &type)
{
    if (!typeTabs)
        return nullptr;
    if (QListView *list = typeLists.value(type))
        return list;
    QListView *list = createList(type);
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &StructDebugPageController::onCurrentChanged);
    typeTabs->addTab(list, type);
    typeLists.insert(type, list);
    return list;
}

QListView *StructDebugPageController::currentList() const
{
    return typeTabs ? qobject_cast<QListView *>(typeTabs->currentWidget()) : nullptr;
}

FrameListModel *StructDebugPageController::modelOf(const QListView *list)
{
    return list ? static_cast<FrameListModel *>(list->model()) : nullptr;
}

qint64 StructDebugPageController::currentIdOf(const QListView *list)
{
    const QModelIndex current = list ? list->currentIndex() : QModelIndex();
    return current.isValid() ? modelOf(list)->idAt(current.row()) : -1;
}

qint64 StructDebugPageController::lastIdOf(const QListView *list)
{
    const FrameListModel *model = modelOf(list);
    return model ? model->idAt(model->rowCount() - 1) : -1;
}

void StructDebugPageController::onStructFrameReceived(QVariantMap frameInfo)
{
    const qint64 id = nextId++;
    uwb::inspect::HeldFrame &frame = frames.append(id);
    uwb::inspect::holdFrameInto(frameInfo, &frame);
    frameInfo = QVariantMap(); // a map of the link's own form is not kept: it is rebuilt when shown
    frame.received = receiveTime();
    ++total;
    if (!frame.crcOk)
        ++crcErrors;
    // The lists, counts and table of a hidden page catch up when it is shown.
    if (!pageShown())
        return;
    if (followCheck->isChecked() && (shownType.isEmpty() || frame.type == shownType)) {
        // The shown list takes the frame: its newest item is selected at the display tick, which
        // gives the lists their frames too.
        listTimer->stop();
        if (!displayTimer->isActive())
            displayTimer->start();
        return;
    }
    scheduleListTick();
}

bool StructDebugPageController::pageShown() const
{
    return root && root->isVisible();
}

bool StructDebugPageController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == root && event->type() == QEvent::Show)
        onPageShown();
    return QObject::eventFilter(watched, event);
}

void StructDebugPageController::onPageShown()
{
    // Before the page's first paint: it shows what a page kept current would show.
    listTimer->stop();
    publishLists();
    if (followCheck->isChecked() && selectNewest())
        displayTimer->stop();
}

void StructDebugPageController::scheduleListTick()
{
    if (pageShown() && publishedId < nextId - 1 && !displayTimer->isActive() && !listTimer->isActive())
        listTimer->start();
}

void StructDebugPageController::publishLists()
{
    if (!allList)
        return;
    const qint64 newest = nextId - 1;
    if (publishedId < newest) {
        // The held frames that came since the last publish, to the end of their lists.
        const int fresh = int(qMin<qint64>(newest - publishedId, frames.size()));
        spaceTicks(fresh);
        FrameListModel *allModel = modelOf(allList);
        for (int index = frames.size() - fresh; index < frames.size(); ++index) {
            const uwb::inspect::HeldFrame &frame = frames.at(index);
            allModel->appendPending(frame.id);
            if (QListView *list = listForType(frame.type))
                modelOf(list)->appendPending(frame.id);
        }
        publishedId = newest;
    }
    const qint64 oldest = frames.oldestId();
    {
        // The lists' own current-row changes while rows come and go are not the user's choice.
        const QScopedValueRollback<bool> guard(selecting, true);
        modelOf(allList)->publish(oldest);
        for (QListView *list : std::as_const(typeLists))
            modelOf(list)->publish(oldest);
    }
    updateSummary();
}

void StructDebugPageController::spaceTicks(int fresh)
{
    // A list given more frames per tick than it shows rows is repainted whole at every tick:
    // then a taller list waits longer, so the rows painted per second do not grow with it.
    const QListView *list = currentList();
    const int rows = list ? list->viewport()->height() / qMax(1, list->fontMetrics().height()) : 0;
    // Rows of a scaled screen count by their device pixels.
    const qreal ratio = list ? list->devicePixelRatioF() : 1;
    const qreal stretch = fresh >= rows ? qMax<qreal>(1, rows * ratio * ratio / kRowsPerTick) : 1;
    displayTimer->setInterval(qRound(kDisplayIntervalMs * stretch));
    listTimer->setInterval(qRound(kListPaintIntervalMs * stretch));
}

bool StructDebugPageController::selectItem(QListView *list, qint64 id)
{
    FrameListModel *model = modelOf(list);
    const int row = model ? model->rowOf(id) : -1;
    if (row < 0)
        return false;
    const QScopedValueRollback<bool> guard(selecting, true);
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
    if (!pageShown())
        return;
    listTimer->stop();
    publishLists();
    if (followCheck->isChecked())
        selectNewest();
}

void StructDebugPageController::showFrame(qint64 id)
{
    const uwb::inspect::HeldFrame *frame = frames.find(id);
    if (!frame || !fieldTable || !rawHexEdit)
        return;
    const DisplayMode mode = displayModeCombo && displayModeCombo->currentIndex() == int(DisplayMode::Hexadecimal)
        ? DisplayMode::Hexadecimal
        : DisplayMode::UnitConverted;
    if (id == shownId && int(mode) == shownMode)
        return; // held frames do not change
    const QVariantMap info = uwb::inspect::frameInfoOf(*frame);

    // Only what changed is written, so only that is repainted: the header row when the mode
    // changes, the cells whose texts differ (a cell's setText ignores an equal text), the dump.
    if (headerLabel) {
        headerLabel->setText(QStringLiteral("%1    CRC16: in=%2 calc=%3")
                                 .arg(uwb::inspect::heldFrameText(*frame),
                                      info.value(uwb::infokey::crcInText()).toString(),
                                      info.value(uwb::infokey::crcCalcText()).toString()));
    }
    if (int(mode) != shownMode) {
        fieldTable->setHorizontalHeaderLabels(
            {QStringLiteral("字段"), QStringLiteral("类型"),
             mode == DisplayMode::Hexadecimal ? QStringLiteral("16进制值") : QStringLiteral("单位换算值"),
             QStringLiteral("中文说明")});
        fieldColumns->reset();
    }
    shownId = id;
    shownMode = int(mode);

    const QVariantList fields = info.value(uwb::infokey::fields()).toList();
    fieldTable->setRowCount(int(fields.size()));
    QStringList names;
    for (int row = 0; row < fields.size(); ++row) {
        const QVariantMap field = fields.at(row).toMap();
        const uwb::inspect::PresentedField shown = uwb::inspect::presentField(field, mode);
        names.append(field.value(uwb::infokey::rowName()).toString());
        setCell(fieldTable, row, 0, names.last());
        fieldTable->item(row, 0)->setToolTip(names.last()); // whole, where the column elides it
        setCell(fieldTable, row, 1, field.value(uwb::infokey::rowType()).toString());
        setCell(fieldTable, row, 2, shown.value);
        setCell(fieldTable, row, 3, shown.note);
    }
    // Names differ only between structures; measured once per structure shown.
    if (!fittedTypes.contains(frame->type)) {
        fittedTypes.insert(frame->type);
        fieldColumns->fitNames(names);
    }
    const QString rawHex = info.value(uwb::infokey::rawHex()).toString();
    if (rawHex != shownRawHex) {
        rawHexEdit->setPlainText(rawHex);
        shownRawHex = rawHex;
    }
}

void StructDebugPageController::updateSummary()
{
    if (summaryLabel)
        summaryLabel->setText(uwb::inspect::summaryText(total, crcErrors, frames.size()));
}

void StructDebugPageController::onClearClicked()
{
    frames.clear();
    nextId = 1;
    publishedId = 0;
    displayTimer->stop();
    listTimer->stop();
    total = 0;
    crcErrors = 0;
    if (allList) {
        const QScopedValueRollback<bool> guard(selecting, true);
        modelOf(allList)->clearFrames();
    }
    // Forgotten before their tabs go: the tab changes on the way publish to the remaining lists.
    typeLists.clear();
    if (typeTabs) {
        for (int index = typeTabs->count() - 1; index >= 1; --index) {
            QWidget *page = typeTabs->widget(index);
            typeTabs->removeTab(index);
            delete page;
        }
        typeTabs->setCurrentIndex(0);
    }
    shownId = -1;
    if (fieldTable)
        fieldTable->setRowCount(0);
    if (rawHexEdit)
        rawHexEdit->clear();
    shownRawHex.clear();
    if (headerLabel)
        headerLabel->setText(QString::fromUtf8(kWaitingText));
    updateSummary();
    if (statusBar)
        statusBar->showMessage(QStringLiteral("结构体调试页已清空"), kClearMessageMs);
}

void StructDebugPageController::onFollowToggled(bool checked)
{
    if (!checked) {
        displayTimer->stop();
        scheduleListTick();
        return;
    }
    listTimer->stop();
    publishLists();
    QListView *list = currentList();
    // The newest item is selected at once and shown at the display tick.
    if (selectItem(list, lastIdOf(list)) && !displayTimer->isActive())
        displayTimer->start();
}

void StructDebugPageController::onDisplayModeChanged(int)
{
    const qint64 id = currentIdOf(currentList());
    if (id >= 0)
        showFrame(id);
}

void StructDebugPageController::onTabChanged(int index)
{
    auto *list = typeTabs ? qobject_cast<QListView *>(typeTabs->widget(index)) : nullptr;
    if (!list)
        return;
    shownType = list == allList ? QString() : list->property(kStructTypeProperty).toString();
    listTimer->stop();
    publishLists();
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
    if (!current.isValid() || selecting || !list || current.model() != list->model())
        return;
    displayTimer->stop();
    if (followCheck && followCheck->isChecked())
        followCheck->setChecked(false);
    scheduleListTick();
    showFrame(modelOf(list)->idAt(current.row()));
}
