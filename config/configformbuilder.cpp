// Building the configuration form once, from the field table.

#include "config/configform.h"

#include "config/communicationhzmodel.h"
#include "config/configtext.h"
#include "config/nowheelchangeeventfilter.h"
#include "link/configkeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace uwb::config {
namespace {

// Walks up from the button's parent to the nearest ancestor that owns a layout, so a bare
// container in between is skipped. A null button, or a chain without any layout, gives nullptr, on
// which build() gives up.
QWidget *pageOf(QPushButton *readButton)
{
    for (QWidget *w = readButton ? readButton->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (w->layout())
            return w;
    }
    return nullptr;
}

QString textOf(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// The dash stands for "no value yet" and is the same text the model's summary uses for an absent
// value. Mouse selection lets the user copy a version or identifier out of the label.
QLabel *valueLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(QStringLiteral("-"), parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The range has to be set before a value is: QSpinBox starts with 0..99 and clamps whatever
// setValue() gets. Base 16 and the "0x" prefix change the display alone, so 255 shows as 0xff
// while value() still returns 255.
QSpinBox *makeSpin(const Field &f, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setRange(f.minimum, f.maximum);
    if (f.flags & HexDisplay) {
        spin->setDisplayIntegerBase(16);
        spin->setPrefix(QStringLiteral("0x"));
    }
    if (f.flags & NoArrows)
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    if (f.flags & AllowWheel)
        spin->setProperty("allowWheelInput", true);
    return spin;
}

QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The stretch in front takes the spare width and pushes the button to the right edge. The row has
// no parent yet; the caller's addLayout() takes ownership of it.
QHBoxLayout *rightAligned(QPushButton *b)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(b);
    return row;
}

} // namespace

// m_fields runs parallel to the field table: index i means the same field in both, here and in
// pull and push. Only the widgets the page already owns are registered now, and one of them may be
// null; the remaining entries stay empty until build() creates their widgets.
ConfigForm::ConfigForm(const PageWidgets &page)
    : m_page(page)
    , m_fields(fieldCount())
{
    for (int i = 0; i < fieldCount(); ++i) {
        switch (field(i).kind) {
        case Kind::Channel: m_fields[i].widget = page.channel; break;
        case Kind::Prf: m_fields[i].widget = page.prf; break;
        case Kind::DataRate: m_fields[i].widget = page.dataRate; break;
        case Kind::PreambleLen: m_fields[i].widget = page.preamble; break;
        case Kind::TagId: m_fields[i].widget = page.tagId; break;
        default: break;
        }
    }
}

// Creates the widget for one field and records it in m_fields, where pullField() and pushField()
// look for it. Two kinds of field leave early: a spin list returns nullptr because its boxes live
// in fw.spins, and a page-owned field returns the registered widget with its name and tooltip
// untouched. Callers therefore have to expect null.
QWidget *ConfigForm::createFieldWidget(int index, QWidget *parent)
{
    const Field &f = field(index);
    FieldWidgets &fw = m_fields[index];
    QWidget *w = nullptr;
    switch (f.kind) {
    // For a check box the default text is its caption; its state comes from defaultValue when the
    // model resets. For the text kinds the same member is the value shown after a reset.
    case Kind::Check: w = new QCheckBox(textOf(f.defaultText), parent); break;
    case Kind::Combo: {
        auto *combo = new QComboBox(parent);
        // The option's number travels as item data, and pull and push go by that data. The visible
        // text can thus change without affecting collected values.
        for (int o = 0; o < f.optionCount; ++o)
            combo->addItem(textOf(f.options[o].text), f.options[o].data);
        w = combo;
        break;
    }
    case Kind::Spin: w = makeSpin(f, parent); break;
    case Kind::UIntText: {
        auto *edit = new QLineEdit(parent);
        // The edit is the validator's parent and deletes it. A validator limits typing only: it
        // does not stop setText(), and an empty or half-typed entry can still be read, which is
        // why collecting handles text that does not parse.
        edit->setValidator(new QIntValidator(f.minimum, f.maximum, edit));
        w = edit;
        break;
    }
    case Kind::HexText: {
        auto *edit = new QLineEdit(parent);
        // The key is never shown: with no echo its text is offered to no one, neither on the
        // screen nor to accessibility clients (value and text interface stay empty) nor to copy.
        if (f.key == uwb::key::nStsKeyHex)
            edit->setEchoMode(QLineEdit::NoEcho);
        w = edit;
        break;
    }
    case Kind::SpinList:
        for (int s = 0; s < f.count; ++s) {
            QSpinBox *spin = makeSpin(f, parent);
            // The position is appended to the name, so the first two boxes of a field named "x"
            // are "x0" and "x1". The append order is also the order of the values in the model's
            // list.
            spin->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(f.objectName)).arg(s));
            fw.spins.append(spin);
        }
        return nullptr;
    // The box stays empty here. Its items come from the model that build() installs once the
    // widgets this model depends on have been created.
    case Kind::Frequency: {
        auto *combo = new QComboBox(parent);
        w = combo;
        break;
    }
    case Kind::TargetTable:
    case Kind::LutTable:
    case Kind::RowTable: {
        auto *t = new QTableWidget(f.table->rows, f.table->columns, parent);
        QStringList headers;
        for (int c = 0; c < f.table->columns; ++c)
            headers << textOf(f.table->headers[c]);
        t->setHorizontalHeaderLabels(headers);
        t->verticalHeader()->setVisible(true);
        t->horizontalHeader()->setStretchLastSection(true);
        t->setAlternatingRowColors(true);
        w = t;
        break;
    }
    case Kind::Channel:
    case Kind::Prf:
    case Kind::DataRate:
    case Kind::PreambleLen:
    case Kind::TagId:
        return fw.widget; // the page's own widgets
    }
    w->setObjectName(QLatin1String(f.objectName));
    if (f.tooltip)
        w->setToolTip(textOf(f.tooltip));
    fw.widget = w;
    // Taken after the tooltip is set, so that it holds the text the widget was built with even
    // when the live tooltip is replaced later.
    fw.buildTooltip = w->toolTip();
    return w;
}

// Completes a table once its widget exists: cells first, then column widths, buttons and height.
// The order matters, since the later steps use the items and row heights the earlier ones leave. A
// RowTable stops after the column widths and keeps its scroll bars and flexible height.
void ConfigForm::finishTable(QTableWidget *t, const Field &f)
{
    for (int r = 0; r < t->rowCount(); ++r) {
        for (int c = 0; c < t->columnCount(); ++c) {
            if (!t->item(r, c))
                t->setItem(r, c, new QTableWidgetItem(QStringLiteral("0")));
        }
    }
    // Column 0 of this kind holds an address in the format of macCellText(), so the plain "0" is
    // replaced. The loop above has given each cell an item, hence no null check here.
    if (f.kind == Kind::TargetTable) {
        for (int r = 0; r < t->rowCount(); ++r)
            t->item(r, 0)->setText(macCellText(0));
    }
    // Runs before the buttons are put in, so the widths follow the headers and cell texts.
    t->resizeColumnsToContents();
    if (f.kind == Kind::RowTable)
        return;
    if (f.kind == Kind::LutTable) {
        LutButtons &lut = f.group == Group::AoaLut ? m_aoaButtons : m_eleButtons;
        // Buttons are appended in row order, so the index in lut.calibrate is the table row. They
        // sit in column 2, next to the two columns the model fills from a configuration, and
        // setCellWidget() hands their ownership to the table.
        for (int r = 0; r < t->rowCount(); ++r) {
            auto *b = new QPushButton(QStringLiteral("采集"), t);
            b->setMinimumWidth(88);
            b->setObjectName(QStringLiteral("%1Calibrate%2").arg(QLatin1String(f.objectName)).arg(r));
            t->setCellWidget(r, 2, b);
            lut.calibrate.append(b);
        }
    }
    // Every row stays visible; the page scrolls instead of the table.
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed sections keep the user from dragging a row taller, which would make the height
    // computed below wrong and cut off the last rows.
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Header, frame at top and bottom, and the sum of the row heights. With a 25 pixel header, a 1
    // pixel frame and 8 rows of 30 this gives 25 + 2 + 240 = 267.
    const int height = t->horizontalHeader()->sizeHint().height() + 2 * t->frameWidth() + t->verticalHeader()->length();
    t->setFixedHeight(height);
}

// Builds the box with the values read back from the device. The value labels are kept in members
// because their texts change with the model, while the captions are set once. m_content must exist
// already, as it becomes the parent.
QWidget *ConfigForm::buildSummary()
{
    auto *box = new QGroupBox(QStringLiteral("Readback Summary（回读摘要）"), m_content);
    box->setObjectName(QStringLiteral("groupBoxReadbackSummary"));
    auto *form = new QFormLayout(box);
    m_summaryRole = valueLabel(box, "labelSummaryRole");
    m_summaryRole->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; color: #111827; }"));
    m_summaryRoleReadback = valueLabel(box, "labelSummaryRoleReadback");
    // Uses the text for an unknown role, -1, instead of the dash, which matches what the model's
    // reset puts into its summary.
    m_summaryRoleReadback->setText(roleSummaryText(-1));
    m_summaryFirmware = valueLabel(box, "labelSummaryFirmwareVersion");
    m_summaryBuildDate = valueLabel(box, "labelSummaryBuildDate");
    m_summaryEui = valueLabel(box, "labelSummaryEui");
    const std::pair<const char *, QLabel *> rows[] = {{"Role（角色）", m_summaryRole},
                                                      {"Role(readback)（回读角色）", m_summaryRoleReadback},
                                                      {"FW Version（固件版本）", m_summaryFirmware},
                                                      {"Build Date（构建日期）", m_summaryBuildDate},
                                                      {"EUI", m_summaryEui}};
    for (const auto &row : rows) {
        auto *label = new QLabel(textOf(row.first), box);
        label->setBuddy(row.second);
        form->addRow(label, row.second);
    }
    return box;
}

// Builds one group from top to bottom: labelled fields in field-table order, then the table across
// the full width, then the button row. It goes through the whole field table and picks the fields
// of its group, so a field moves to another group by changing its table entry alone.
QWidget *ConfigForm::buildGroup(int groupIndex)
{
    const GroupSpec &g = groupSpec(groupIndex);
    auto *box = new QGroupBox(textOf(g.title), m_content);
    // Drops the first 15 characters of the apply button's name, the length of "pushButtonApply". A
    // button named pushButtonApplyXyz gives groupBoxXyz, so renaming the prefix also changes the
    // box names.
    box->setObjectName(QStringLiteral("groupBox%1").arg(QLatin1String(g.applyObjectName).mid(15)));
    auto *layout = new QVBoxLayout(box);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    QTableWidget *groupTable = nullptr;
    for (int i = 0; i < fieldCount(); ++i) {
        const Field &f = field(i);
        if (f.group != g.group)
            continue;
        QWidget *w = createFieldWidget(i, box);
        // A table gets no label or form row and is placed below the form later. One pointer holds
        // it, so a group can show a single table.
        if (f.table) {
            groupTable = static_cast<QTableWidget *>(w);
            continue;
        }
        // This must happen before addRow() below, which moves the widget into this box: afterwards
        // parentWidget() would no longer lead to the old form. removeWidget() only takes the
        // widget out of that layout and does not delete it.
        if (f.kind == Kind::DataRate && w && w->parentWidget()) {
            // Taken out of the page's basic form, whose rows are hidden.
            if (auto *basic = w->parentWidget()->findChild<QFormLayout *>(QStringLiteral("formLayoutUwbConfig")))
                basic->removeWidget(w);
        }
        auto *label = new QLabel(textOf(f.label), box);
        label->setObjectName(QStringLiteral("labelRow%1").arg(QLatin1String(f.objectName)));
        m_fields[i].label = label;
        if (w) {
            label->setBuddy(w);
            form->addRow(label, w);
        }
    }
    m_apply[groupIndex] = button(textOf(g.applyText), g.applyObjectName, box);
    if (groupTable) {
        layout->addWidget(groupTable);
    }
    // The lookup table groups have a row of their own, with the file buttons on the left and Apply
    // on the right, and return early so that Apply is not laid out a second time.
    if (g.group == Group::AoaLut || g.group == Group::EleLut) {
        LutButtons &lut = g.group == Group::AoaLut ? m_aoaButtons : m_eleButtons;
        const char *prefix = g.group == Group::AoaLut ? "Aoa" : "Ele";
        lut.import = new QPushButton(QStringLiteral("导入文件"), box);
        lut.import->setObjectName(QStringLiteral("pushButtonImport%1Lut").arg(QLatin1String(prefix)));
        lut.import->setMinimumWidth(92);
        lut.exportButton = new QPushButton(QStringLiteral("导出文件"), box);
        lut.exportButton->setObjectName(QStringLiteral("pushButtonExport%1Lut").arg(QLatin1String(prefix)));
        lut.exportButton->setMinimumWidth(92);
        m_apply[groupIndex]->setMinimumWidth(150);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(lut.import);
        row->addWidget(lut.exportButton);
        row->addStretch(1);
        row->addWidget(m_apply[groupIndex]);
        layout->addLayout(row);
        return box;
    }
    // The generate button gets its own row above Apply, and m_generateIv is set in this branch
    // alone.
    if (g.group == Group::StsKeyIv) {
        m_generateIv = button(QStringLiteral("生成随机组 IV"), "pushButtonGenerateStsIv", box);
        m_generateIv->setToolTip(QStringLiteral("生成新的 64-bit 组 IV 前缀；同一配对组的标签和基站必须复制相同值，"
                                                "生成后需点击 Apply 0x08 下发"));
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addStretch(1);
        row->addWidget(m_generateIv);
        layout->addLayout(row);
    }
    if (g.group == Group::AntennaParam)
        m_apply[groupIndex]->setToolTip(QStringLiteral("Applies Ant0 switch parameters（下发 Ant0 切换参数，标签/基站均可用）"));
    layout->addLayout(rightAligned(m_apply[groupIndex]));
    return box;
}

// Builds the form once and returns whether it did. Both refusals, a page without a vertical layout
// and a scroll area that is already there, come before anything is created, so a second call
// changes nothing.
bool ConfigForm::build()
{
    QWidget *page = pageOf(m_page.readButton);
    auto *pageLayout = page ? qobject_cast<QVBoxLayout *>(page->layout()) : nullptr;
    if (!pageLayout || page->findChild<QScrollArea *>(QStringLiteral("scrollAreaAdvancedUwbConfig")))
        return false;

    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("scrollAreaAdvancedUwbConfig"));
    scroll->setWidgetResizable(true);
    m_content = new QWidget(scroll);
    m_content->setObjectName(QStringLiteral("widgetAdvancedUwbConfig"));
    auto *contentLayout = new QVBoxLayout(m_content);

    contentLayout->addWidget(buildSummary());
    for (int g = 0; g < kGroupCount; ++g)
        contentLayout->addWidget(buildGroup(g));
    // Hidden, not removed: these boxes still hold the channel, PRF and preamble texts, which pull
    // and push keep reading and writing.
    for (QComboBox *hidden : {m_page.channel, m_page.prf, m_page.preamble}) {
        if (hidden)
            hidden->hide();
    }

    // Both lookups rely on widgets the group loop has just created, so this block cannot move
    // above it.
    QSpinBox *maxResp = spinBox(uwb::key::maxRespNumber);
    QComboBox *hz = comboBox(uwb::key::rangingTimeInterval);
    if (hz) {
        hz->setModel(new CommunicationHzModel(maxResp, comboBox(uwb::key::deviceType), hz));
        refreshCommunicationHzOptions();
        // findData() searches the model's rows, so the model has to be installed and refreshed
        // first. A default that is not offered gives -1, which leaves the box without a selection.
        hz->setCurrentIndex(hz->findData(kDefaultFrequencyHz));
        refreshCommunicationHzOptions();
    }

    // Fields of the hidden group get widgets too, although nobody sees them. Without one,
    // pullField() would replace the value by 0 or an empty text, and a setting read from the
    // device would be lost at the next collect. The page-owned kinds are skipped because they were
    // registered in the constructor.
    for (int i = 0; i < fieldCount(); ++i) {
        const Field &f = field(i);
        if (f.group != Group::Hidden || f.kind == Kind::Channel || f.kind == Kind::Prf
            || f.kind == Kind::PreambleLen || f.kind == Kind::TagId)
            continue;
        createFieldWidget(i, m_content);
        for (QWidget *w : m_fields[i].spins)
            w->hide();
        if (m_fields[i].widget)
            m_fields[i].widget->hide();
    }
    // Waits until both loops above have created their widgets, so that hidden tables are completed
    // as well.
    for (int i = 0; i < fieldCount(); ++i) {
        if (field(i).table && m_fields[i].widget)
            finishTable(static_cast<QTableWidget *>(m_fields[i].widget), field(i));
    }

    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addStretch(1);

    // findChildren() sees only what exists at this moment, so the filter goes in after the last
    // spin box and combo box is made. One filter serves them all and is deleted together with
    // m_content.
    auto *wheelFilter = new NoWheelChangeEventFilter(m_content);
    for (QSpinBox *spin : m_content->findChildren<QSpinBox *>())
        spin->installEventFilter(wheelFilter);
    for (QComboBox *combo : m_content->findChildren<QComboBox *>())
        combo->installEventFilter(wheelFilter);

    // The content gets its layout and children before it is handed over, since a scroll area does
    // not show a widget whose layout is added later without an explicit show(). setWidget() also
    // takes ownership.
    scroll->setWidget(m_content);
    // Goes in below the page's first item, and the stretch of 1 lets it claim spare height.
    pageLayout->insertWidget(1, scroll, 1);
    m_scrollArea = scroll;
    return true;
}

} // namespace uwb::config
