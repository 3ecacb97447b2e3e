#include "position/positionmoduleselector.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

PositionModuleSelector::PositionModuleSelector(QObject *parent)
    : QObject(parent)
    , m_widget(new QWidget)
{
    m_widget->setObjectName(QStringLiteral("widgetPositionModules"));
    // Built with the second module: a window of one module lays out and starts as it always did.
    m_widget->hide();
}

void PositionModuleSelector::build()
{
    if (m_box || !m_widget)
        return;
    m_box = new QComboBox(m_widget.data());
    m_box->setObjectName(QStringLiteral("comboBoxPositionModule"));
    m_box->setToolTip(QStringLiteral("显示所有模块的节点，或只显示一个模块的节点"));
    m_box->setAccessibleName(QStringLiteral("模块"));
    m_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_box->setEnabled(m_enabled);
    auto *caption = new QLabel(QStringLiteral("模块"), m_widget.data());
    caption->setBuddy(m_box);
    auto *layout = new QHBoxLayout(m_widget.data());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption);
    layout->addWidget(m_box, 1);
    m_box->addItem(QStringLiteral("全部模块"), QVariant::fromValue<quint16>(kAllModules));
    connect(m_box, &QComboBox::currentIndexChanged, this, &PositionModuleSelector::onIndexChanged);
}

PositionModuleSelector::~PositionModuleSelector()
{
    // Placed in the page, the page's layout owns it; QPointer knows when it went first.
    delete m_widget.data();
}

void PositionModuleSelector::setModules(const QVector<Module> &modules)
{
    m_modules = modules;
    quint16 keep = kAllModules;
    for (const Module &m : modules) {
        if (m.id == m_selected && modules.size() > 1)
            keep = m.id;
    }
    if (modules.size() > 1)
        build();
    if (m_box) {
        const QSignalBlocker blocker(m_box);
        while (m_box->count() > 1)
            m_box->removeItem(m_box->count() - 1);
        for (const Module &m : modules)
            m_box->addItem(m.name, QVariant::fromValue<quint16>(m.id));
        m_box->setCurrentIndex(qMax(0, m_box->findData(QVariant::fromValue<quint16>(keep))));
    }
    if (m_widget)
        m_widget->setVisible(modules.size() > 1);
    if (keep != m_selected) {
        m_selected = keep;
        emit selectionChanged(m_selected);
    }
}

void PositionModuleSelector::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_box)
        m_box->setEnabled(enabled);
}

void PositionModuleSelector::onIndexChanged(int index)
{
    const quint16 module = index < 0 ? kAllModules : m_box->itemData(index).value<quint16>();
    if (module == m_selected)
        return;
    m_selected = module;
    emit selectionChanged(m_selected);
}
