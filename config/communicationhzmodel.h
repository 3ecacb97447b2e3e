#pragma once

// Item model of the communicationHz combo box: greys out the frequencies a tag may not use
// with its number of responders.

#include <QStandardItemModel>

class QComboBox;
class QSpinBox;

class CommunicationHzModel : public QStandardItemModel
{
    Q_OBJECT

public:
    CommunicationHzModel(QSpinBox *maxRespNumberSpin, QComboBox *deviceTypeCombo, QObject *parent);

    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QSpinBox *m_maxRespNumberSpin = nullptr;
    QComboBox *m_deviceTypeCombo = nullptr;
};
