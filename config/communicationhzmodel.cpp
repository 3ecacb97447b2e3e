/*
 * Decides on each flags() call, from the current role and responder count, whether a frequency can
 * be picked; nothing is cached, so changed inputs count at the next call.
 */
#include "config/communicationhzmodel.h"

#include "config/configtext.h"

#include <QComboBox>
#include <QSpinBox>

CommunicationHzModel::CommunicationHzModel(QSpinBox *maxRespNumberSpin, QComboBox *deviceTypeCombo, QObject *parent)
    : QStandardItemModel(parent)
    , m_maxRespNumberSpin(maxRespNumberSpin)
    , m_deviceTypeCombo(deviceTypeCombo)
{
}

Qt::ItemFlags CommunicationHzModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QStandardItemModel::flags(index);
    if (index.column() != 0 || !m_deviceTypeCombo)
        return f;
    const int hz = index.data(Qt::UserRole).toInt();
    const int role = m_deviceTypeCombo->currentData().toInt();
    // A missing spin box counts as 0 responders.
    const int n = m_maxRespNumberSpin ? m_maxRespNumberSpin->value() : 0;
    // A frequency equal to the maximum stays selectable.
    if (hz > uwb::config::maximumFrequencyHz(role, n))
        f &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return f;
}
