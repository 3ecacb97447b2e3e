#include "inspect/structdebugpagecontroller.h"

#include "inspect/framelisting.h"
#include "inspect/valuepresentation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using uwb::inspect::DisplayMode;

namespace {

const char *const kStructTypeProperty = "structType";
const char *const kAllType = "__all__";
constexpr int kListWidth = 436;
constexpr int kTabsWidth = 440;
constexpr int kIdRole = Qt::UserRole;
constexpr int kClearMessageMs = 1500;
const int kColumnWidths[4] = {125, 82, 230, 520};
const char *const kBadCrcColour = "#b91c1c";
const char *const kWaitingText = "等待接收结构体";

qint64 itemId(const QListWidgetItem *item)
{
    return item ? item->data(kIdRole).toLongLong() : -1;
}

void applyColumnWidths(QTableWidget *table)
{
    for (int column = 0; column < 4; ++column)
        table->setColumnWidth(column, kColumnWidths[column]);
}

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
{
    displayTimer->setObjectName(QStringLiteral("structDebugDisplayTimer"));
    displayTimer->setSingleShot(true);
    displayTimer->setInterval(kDisplayIntervalMs);
    connect(displayTimer, &QTimer::timeout, this, &StructDebugPageController::showPendingFrame);
}

void StructDebugPageController::setTimeSource(TimeSource source)
{
    timeSource = std::move(source);
}

QString StructDebugPageController::receiveTimeText()
{
    if (timeSource)
        return timeSource().toString(QStringLiteral("HH:mm:ss.zzz"));
    // The local-time conversion runs once per second; within it only the milliseconds change.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != cachedSecond || cachedSecondText.isEmpty()) {
        cachedSecond = second;
        cachedSecondText = QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("HH:mm:ss."));
    }
    const int millis = int(ms - second * 1000);
    QString text = cachedSecondText;
    text += QLatin1Char(char('0' + millis / 100));
    text += QLatin1Char(char('0' + millis / 10 % 10));
    text += QLatin1Char(char('0' + millis % 10));
    return text;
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
    row->addWidget(summaryLabel, 1);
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

    headerLabel = new QLabel(QString::fromUtf8(kWaitingText), detail);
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
    applyColumnWidths(fieldTable);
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
    connect(allList, &QListWidget::currentItemChanged, this, &StructDebugPageController::onCurrentItemChanged);
    connect(typeTabs, &QTabWidget::currentChanged, this, &StructDebugPageController::onTabChanged);
}

QListWidget *StructDebugPageController::createList(const QString &structType)
{
    auto *list = new QListWidget(typeTabs);
    list->setProperty(kStructTypeProperty, structType);
    list->setFixedWidth(kListWidth);
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

QListWidget *StructDebugPageController::listForType(const QString &type)
{
    if (!typeTabs)
        return nullptr;
    if (QListWidget *list = typeLists.value(type))
        return list;
    QListWidget *list = createList(type);
    connect(list, &QListWidget::currentItemChanged, this, &StructDebugPageController::onCurrentItemChanged);
    typeTabs->addTab(list, type);
    typeLists.insert(type, list);
    return list;
}

QListWidget *StructDebugPageController::currentList() const
{
    return typeTabs ? qobject_cast<QListWidget *>(typeTabs->currentWidget()) : nullptr;
}

void StructDebugPageController::onStructFrameReceived(QVariantMap frameInfo)
{
    QString timeText = receiveTimeText();
    const qint64 id = nextId++;
    const QString type = uwb::inspect::structTypeOf(frameInfo);
    const bool follow = followCheck ? followCheck->isChecked() : true;
    const bool crcGood = uwb::inspect::frameCrcGood(frameInfo);
    ++total;
    if (!crcGood)
        ++crcErrors;

    const QString text = uwb::inspect::frameItemText(frameInfo, timeText);
    frames.insert(id, StoredFrame{std::move(frameInfo), std::move(timeText)});
    frameIds.append(id);

    // Items are complete before they join a list, so the list's model sees one insertion each.
    const auto addItem = [&](QListWidget *list) {
        auto *item = new QListWidgetItem(text);
        item->setData(kIdRole, id);
        if (!crcGood)
            item->setForeground(QColor(QString::fromLatin1(kBadCrcColour)));
        const QSignalBlocker blocker(list);
        list->addItem(item);
    };
    if (allList)
        addItem(allList);
    if (QListWidget *typeList = listForType(type))
        addItem(typeList);

    trim();

    if (follow) {
        QListWidget *list = currentList();
        // The shown list takes the frame when it is "全部" or the frame's own structure list.
        if (list) {
            if (list == allList || list == typeLists.value(type)) {
                // Selecting re-lays out the list; the newest item is selected once per display tick.
                followList = list;
                scheduleDisplay(id);
            }
        }
    }
    updateSummary();
}

void StructDebugPageController::trim()
{
    while (frameIds.size() > kMaxFrames) {
        const qint64 oldest = frameIds.takeFirst();
        const QVariantMap removed = frames.take(oldest).info;
        removeItemOf(allList, oldest);
        removeItemOf(typeLists.value(uwb::inspect::structTypeOf(removed)), oldest);
        if (pendingId == oldest)
            pendingId = -1;
    }
}

void StructDebugPageController::removeItemOf(QListWidget *list, qint64 id)
{
    if (!list || list->count() == 0)
        return;
    // Lists hold their frames oldest first, so the oldest frame is almost always row 0.
    int row = itemId(list->item(0)) == id ? 0 : -1;
    for (int i = 1; row < 0 && i < list->count(); ++i) {
        if (itemId(list->item(i)) == id)
            row = i;
    }
    if (row < 0)
        return;
    const QSignalBlocker blocker(list);
    delete list->takeItem(row);
}

bool StructDebugPageController::selectItem(QListWidget *list, qint64 id)
{
    if (!list)
        return false;
    // Ids are unique within a list and new frames sit at its end, so search from there.
    for (int row = list->count() - 1; row >= 0; --row) {
        if (itemId(list->item(row)) != id)
            continue;
        const bool previous = selecting;
        selecting = true;
        list->setCurrentRow(row);
        selecting = previous;
        return true;
    }
    return false;
}

void StructDebugPageController::scheduleDisplay(qint64 id)
{
    if (!frames.contains(id))
        return;
    pendingId = id;
    if (!displayTimer->isActive())
        displayTimer->start();
}

void StructDebugPageController::showPendingFrame()
{
    QListWidget *list = followList;
    followList = nullptr;
    if (list && list == currentList() && list->count() > 0 && (!followCheck || followCheck->isChecked())) {
        // Frames join the end of their lists, so the newest followed frame is the last item.
        const qint64 id = itemId(list->item(list->count() - 1));
        if (selectItem(list, id)) {
            showFrame(id);
            return;
        }
    }
    if (pendingId != -1)
        showFrame(pendingId);
}

void StructDebugPageController::showFrame(qint64 id)
{
    const auto found = frames.constFind(id);
    if (found == frames.constEnd() || !fieldTable || !rawHexEdit)
        return;
    pendingId = -1;
    const QVariantMap &info = found.value().info;
    const DisplayMode mode = displayModeCombo && displayModeCombo->currentIndex() == int(DisplayMode::Hexadecimal)
        ? DisplayMode::Hexadecimal
        : DisplayMode::UnitConverted;

    if (headerLabel) {
        headerLabel->setText(QStringLiteral("%1    CRC16: in=%2 calc=%3")
                                 .arg(uwb::inspect::frameItemText(info, found.value().timeText),
                                      info.value(QStringLiteral("crcInText")).toString(),
                                      info.value(QStringLiteral("crcCalcText")).toString()));
    }
    fieldTable->setHorizontalHeaderLabels(
        {QStringLiteral("字段"), QStringLiteral("类型"),
         mode == DisplayMode::Hexadecimal ? QStringLiteral("16进制值") : QStringLiteral("单位换算值"),
         QStringLiteral("中文说明")});
    applyColumnWidths(fieldTable);

    const QVariantList fields = info.value(QStringLiteral("fields")).toList();
    fieldTable->setUpdatesEnabled(false);
    fieldTable->setRowCount(int(fields.size()));
    for (int row = 0; row < fields.size(); ++row) {
        const QVariantMap field = fields.at(row).toMap();
        const uwb::inspect::PresentedField shown = uwb::inspect::presentField(field, mode);
        setCell(fieldTable, row, 0, field.value(QStringLiteral("name")).toString());
        setCell(fieldTable, row, 1, field.value(QStringLiteral("type")).toString());
        setCell(fieldTable, row, 2, shown.value);
        setCell(fieldTable, row, 3, shown.note);
    }
    fieldTable->setUpdatesEnabled(true);
    rawHexEdit->setPlainText(info.value(QStringLiteral("rawHex")).toString());
}

void StructDebugPageController::updateSummary()
{
    if (summaryLabel)
        summaryLabel->setText(uwb::inspect::summaryText(total, crcErrors, int(frameIds.size())));
}

void StructDebugPageController::onClearClicked()
{
    frameIds.clear();
    frames.clear();
    nextId = 1;
    pendingId = -1;
    followList = nullptr;
    displayTimer->stop();
    total = 0;
    crcErrors = 0;
    if (allList) {
        const QSignalBlocker blocker(allList);
        allList->clear();
    }
    if (typeTabs) {
        for (int index = typeTabs->count() - 1; index >= 1; --index) {
            QWidget *page = typeTabs->widget(index);
            typeTabs->removeTab(index);
            delete page;
        }
        typeTabs->setCurrentIndex(0);
    }
    typeLists.clear();
    if (fieldTable)
        fieldTable->setRowCount(0);
    if (rawHexEdit)
        rawHexEdit->clear();
    if (headerLabel)
        headerLabel->setText(QString::fromUtf8(kWaitingText));
    updateSummary();
    if (statusBar)
        statusBar->showMessage(QStringLiteral("结构体调试页已清空"), kClearMessageMs);
}

void StructDebugPageController::onFollowToggled(bool checked)
{
    if (!checked) {
        pendingId = -1;
        followList = nullptr;
        displayTimer->stop();
        return;
    }
    QListWidget *list = currentList();
    if (!list || list->count() == 0)
        return;
    const qint64 id = itemId(list->item(list->count() - 1));
    if (selectItem(list, id))
        scheduleDisplay(id);
}

void StructDebugPageController::onDisplayModeChanged(int)
{
    if (QListWidget *list = currentList()) {
        if (QListWidgetItem *item = list->currentItem())
            showFrame(itemId(item));
    }
}

void StructDebugPageController::onTabChanged(int index)
{
    auto *list = typeTabs ? qobject_cast<QListWidget *>(typeTabs->widget(index)) : nullptr;
    if (!list)
        return;
    if (QListWidgetItem *item = list->currentItem()) {
        showFrame(itemId(item));
        return;
    }
    if (list->count() == 0)
        return;
    const qint64 id = itemId(list->item(list->count() - 1));
    if (selectItem(list, id))
        showFrame(id);
}

void StructDebugPageController::onCurrentItemChanged(QListWidgetItem *current)
{
    if (!current || selecting || current->listWidget() != currentList())
        return;
    pendingId = -1;
    followList = nullptr;
    displayTimer->stop();
    if (followCheck && followCheck->isChecked())
        followCheck->setChecked(false);
    showFrame(itemId(current));
}
