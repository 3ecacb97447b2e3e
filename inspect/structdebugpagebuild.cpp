// The struct debug page's widgets: the header row (title, counts, display mode, follow, clear),
// the lists by structure beside the selected frame's header, fields and dump, and their
// connections. Built once, the first time the page is asked for.

#include "inspect/structdebugpagecontroller.h"
#include "inspect/structdebugpageparts.h"

#include "inspect/fieldcolumns.h"
#include "inspect/framelistmodel.h"
#include "inspect/framelistview.h"
#include "inspect/framelisting.h"
#include "inspect/headerlabel.h"
#include "inspect/valuepresentation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <climits>

using uwb::inspect::DisplayMode;
using uwb::inspect::FrameListModel;
using uwb::inspect::kStructTypeProperty;
using uwb::inspect::kWaitingText;

namespace {
const char *const kAllType = "__all__";
constexpr int kListWidth = 436;
constexpr int kTabsWidth = 440;
const QList<int> kColumnWidths{125, 82, 230, 520};
} // namespace

QWidget *StructDebugPageController::buildUi(QWidget *container)
{
    if (m_root)
        return m_root;
    m_root = new QWidget(container);
    m_root->setObjectName(QStringLiteral("structDebugPage"));
    auto *layout = new QVBoxLayout(m_root);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    buildHeaderRow(m_root);
    buildBody(m_root);
    connectPage();
    // The frames that came while the page was hidden are listed when it is shown.
    m_root->installEventFilter(this);
    updateSummary();
    return m_root;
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

    m_summaryLabel = new uwb::inspect::FixedSizeLabel(page);
    m_summaryLabel->setObjectName(QStringLiteral("labelStructDebugSummary"));
    m_summaryLabel->setStyleSheet(QStringLiteral("QLabel { color: #4b5563; }"));
    // The counts change with every frame: a label whose size follows its text would have the
    // page laid out again each time. A fixed size, wide enough for any count, is never re-laid out.
    m_summaryLabel->setText(uwb::inspect::summaryText(INT_MAX, INT_MAX, StructDebugPageController::kMaxFrames));
    m_summaryLabel->setFixedSize(m_summaryLabel->sizeHint());

    auto *modeLabel = new QLabel(QStringLiteral("显示模式"), page);
    modeLabel->setObjectName(QStringLiteral("labelStructDisplayMode"));
    modeLabel->setStyleSheet(QStringLiteral("QLabel { color: #374151; }"));

    m_displayModeCombo = new QComboBox(page);
    m_displayModeCombo->setObjectName(QStringLiteral("comboBoxStructDisplayMode"));
    m_displayModeCombo->addItem(QStringLiteral("16进制原始值"));
    m_displayModeCombo->addItem(QStringLiteral("单位换算值"));
    m_displayModeCombo->setCurrentIndex(int(DisplayMode::UnitConverted));
    m_displayModeCombo->setFixedWidth(130);

    m_followCheck = new QCheckBox(QStringLiteral("跟随最新"), page);
    m_followCheck->setObjectName(QStringLiteral("checkBoxStructFollowLatest"));
    m_followCheck->setChecked(true);

    m_clearButton = new QPushButton(QStringLiteral("清空"), page);
    m_clearButton->setObjectName(QStringLiteral("pushButtonStructClear"));

    row->addWidget(title);
    row->addWidget(m_summaryLabel);
    row->addStretch(1);
    row->addWidget(modeLabel);
    row->addWidget(m_displayModeCombo);
    row->addWidget(m_followCheck);
    row->addWidget(m_clearButton);
    static_cast<QVBoxLayout *>(page->layout())->addLayout(row);
}

void StructDebugPageController::buildBody(QWidget *page)
{
    auto *splitter = new QSplitter(Qt::Horizontal, page);
    splitter->setObjectName(QStringLiteral("splitterStructDebug"));
    splitter->setChildrenCollapsible(false);

    m_typeTabs = new QTabWidget(splitter);
    m_typeTabs->setObjectName(QStringLiteral("tabWidgetStructTypes"));
    m_typeTabs->setFixedWidth(kTabsWidth);
    m_typeTabs->setDocumentMode(true);
    m_typeTabs->setElideMode(Qt::ElideRight);
    m_typeTabs->setUsesScrollButtons(true);
    m_allList = createList(QString::fromLatin1(kAllType));
    m_allList->setObjectName(QStringLiteral("listWidgetStructAll"));
    m_typeTabs->addTab(m_allList, QStringLiteral("全部"));

    auto *detail = new QWidget(splitter);
    detail->setObjectName(QStringLiteral("widgetStructDetail"));
    auto *detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(8);

    m_headerLabel = new uwb::inspect::HeaderLabel(QString::fromUtf8(kWaitingText), detail);
    m_headerLabel->setObjectName(QStringLiteral("labelStructFrameHeader"));
    m_headerLabel->setSelectableByMouse(true);
    m_headerLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_headerLabel->setStyleSheet(QStringLiteral("QLabel { color: #111827; font-weight: 600; }"));

    m_fieldTable = new QTableWidget(0, 4, detail);
    m_fieldTable->setObjectName(QStringLiteral("tableWidgetStructFields"));
    m_fieldTable->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("类型"), QStringLiteral("值"),
                                           QStringLiteral("备注")});
    m_fieldTable->verticalHeader()->setVisible(false);
    m_fieldTable->setAlternatingRowColors(true);
    m_fieldTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fieldTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fieldTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_fieldTable->horizontalHeader()->setStretchLastSection(false);
    m_fieldColumns = new uwb::inspect::FieldColumns(m_fieldTable, kColumnWidths);
    m_fieldTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto *rawTitle = new QLabel(QStringLiteral("原始HEX"), detail);
    rawTitle->setObjectName(QStringLiteral("labelStructRawHex"));
    rawTitle->setStyleSheet(QStringLiteral("QLabel { color: #374151; font-weight: 600; }"));

    m_rawHexEdit = new QPlainTextEdit(detail);
    m_rawHexEdit->setObjectName(QStringLiteral("plainTextEditStructRawHex"));
    m_rawHexEdit->setReadOnly(true);
    m_rawHexEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_rawHexEdit->setMaximumHeight(130);
    m_rawHexEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    detailLayout->addWidget(m_headerLabel);
    detailLayout->addWidget(m_fieldTable, 1);
    detailLayout->addWidget(rawTitle);
    detailLayout->addWidget(m_rawHexEdit);

    splitter->addWidget(m_typeTabs);
    splitter->addWidget(detail);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kTabsWidth, 900});
    static_cast<QVBoxLayout *>(page->layout())->addWidget(splitter, 1);
}

void StructDebugPageController::connectPage()
{
    connect(m_clearButton, &QPushButton::clicked, this, &StructDebugPageController::onClearClicked);
    connect(m_followCheck, &QCheckBox::toggled, this, &StructDebugPageController::onFollowToggled);
    connect(m_displayModeCombo, &QComboBox::currentIndexChanged, this,
            &StructDebugPageController::onDisplayModeChanged);
    connect(m_allList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &StructDebugPageController::onCurrentChanged);
    connect(m_typeTabs, &QTabWidget::currentChanged, this, &StructDebugPageController::onTabChanged);
}

QListView *StructDebugPageController::createList(const QString &structType)
{
    auto *list = new uwb::inspect::FrameListView(m_typeTabs);
    list->setModel(new FrameListModel(&m_frames, list));
    // Items too long for the list lose the middle of their structure name, never the CRC state.
    list->setItemDelegate(new uwb::inspect::FrameItemDelegate(list));
    list->setProperty(kStructTypeProperty, structType);
    list->setFixedWidth(kListWidth);
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}
