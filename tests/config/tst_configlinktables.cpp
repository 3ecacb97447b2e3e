// The configuration page's field and group tables against link/'s: the commands, packet names,
// defaults and the data-rate rule the page uses are the link's, and the texts that still spell a
// code spell the right one.

#include "config/configfields.h"
#include "config/configtext.h"
#include "link/commands.h"
#include "link/configkeys.h"
#include "link/configschema.h"
#include "link/layouts.h"
#include "link/radiocodes.h"

#include <QSet>
#include <QtTest>

using namespace uwb;
using namespace uwb::config;

class TestConfigLinkTables : public QObject
{
    Q_OBJECT

    // "0x" and two upper-case digits.
    static QString code(quint8 c) { return QStringLiteral("0x") + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0')); }

private slots:
    void everySetPacketHasOneGroup()
    {
        QSet<quint8> seen;
        for (int g = 0; g < kGroupCount; ++g) {
            const GroupSpec &row = groupSpec(g);
            const StructDef *packet = setPacketDefForCommand(row.command);
            QVERIFY2(packet, row.applyObjectName);
            QCOMPARE(QLatin1String(row.commandLabel()), QLatin1String(packet->structName));
            QVERIFY(!seen.contains(row.command));
            seen.insert(row.command);
        }
        QCOMPARE(seen.size(), setPacketDefs().size());
    }

    void groupTextsSpellTheirCommand()
    {
        for (int g = 0; g < kGroupCount; ++g) {
            const GroupSpec &row = groupSpec(g);
            const QString c = code(row.command);
            QCOMPARE(QString::fromUtf8(row.applyText), QStringLiteral("Apply %1（应用 %1）").arg(c));
            // The elevation table's box is titled by the request that reads it.
            const QString titled = row.group == Group::EleLut ? code(cmd::GetEleLut) : c;
            QVERIFY2(QString::fromUtf8(row.title).startsWith(titled + QLatin1Char(' ')), row.title);
        }
    }

    void visibleFieldsAreWrittenByTheirGroup()
    {
        for (int i = 0; i < fieldCount(); ++i) {
            const Field &f = field(i);
            const ConfigKeyDef *def = f.key.isEmpty() ? nullptr : configKeyDef(f.key);
            if (f.group == Group::Hidden || !def)
                continue;
            const quint8 command = groupSpecFor(f.group)->command;
            QVERIFY2(def->writes[0].command == command || def->writes[1].command == command, f.objectName);
        }
    }

    void lineEditDefaultsAreTheSchemas()
    {
        int checked = 0;
        for (int i = 0; i < fieldCount(); ++i) {
            const Field &f = field(i);
            const ConfigKeyDef *def = f.key.isEmpty() ? nullptr : configKeyDef(f.key);
            if (f.kind != Kind::UIntText || !def || def->defaultValue == 0)
                continue;
            QCOMPARE(QByteArray(f.defaultText), QByteArray::number(def->defaultValue));
            ++checked;
        }
        QCOMPARE(checked, 2); // retryBackoffMaxMs 5, dstwrRespTimeDelay 499200
        QCOMPARE(QByteArray(field(fieldIndex(key::retryBackoffMaxMs)).defaultText), QByteArray("5"));
        QCOMPARE(QByteArray(field(fieldIndex(key::dstwrRespTimeDelay)).defaultText), QByteArray("499200"));
    }

    void rateTextsReadBackToTheirCode()
    {
        // The HPRF rates the page offers; their text names the code the link sends.
        for (int c = 14; c <= 18; ++c) {
            QCOMPARE(dataRateCodeForText(dataRateTexts(c).rate), c);
            QCOMPARE(dataRateEnum(dataRateTexts(c).rate), c);
        }
    }

    void preambleTextsReadBackToTheirCode()
    {
        for (const PreambleLengthCode &p : kPreambleLengthCodes) {
            QCOMPARE(preambleLengthText(p.code), QString::number(p.symbols));
            QCOMPARE(preambleLengthEnum(preambleLengthText(p.code)), p.code);
        }
    }
};

QTEST_GUILESS_MAIN(TestConfigLinkTables)
#include "tst_configlinktables.moc"
