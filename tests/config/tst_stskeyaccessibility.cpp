// The STS key's hidden field offers its text to no accessibility client: not as its value, not
// through the text interface, not anywhere in the page's accessible tree, while the form still
// holds the key for the 0x08 command.

#include "config/uwbconfigpagecontroller.h"
#include "link/configkeys.h"
#include "configpagefixture.h"
#include "configsamples.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLineEdit>
#include <QTest>

using configtest::ConfigPage;

namespace {

const QString kKey = QStringLiteral("14EC3F9A27D05B8861C2E79340AF1D65");

// Every text an accessibility client can ask of `iface` and its descendants.
void collectTexts(QAccessibleInterface *iface, QStringList &out, int depth = 0)
{
    if (!iface || depth > 64)
        return;
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
                                QAccessible::Accelerator})
        out << iface->text(t);
    if (QAccessibleTextInterface *text = iface->textInterface()) {
        out << text->text(0, text->characterCount());
        int start = 0, end = 0;
        out << text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
    }
    if (QAccessibleValueInterface *value = iface->valueInterface())
        out << value->currentValue().toString();
    for (int i = 0; i < iface->childCount(); ++i)
        collectTexts(iface->child(i), out, depth + 1);
}

} // namespace

class TestStsKeyAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void keyFieldExposesNoText()
    {
        ConfigPage p;
        QVariantMap config = configtest::representableConfig(0);
        config.insert(uwb::key::nStsKeyHex, kKey);
        p.controller->onUwbConfigReadData(config);
        auto *edit = p.child<QLineEdit>(QStringLiteral("lineEditStsKey"));
        QVERIFY(edit);
        QCOMPARE(edit->text(), kKey);
        QCOMPARE(p.controller->collectConfigMap().value(uwb::key::nStsKeyHex).toString(), kKey);

        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Value), QString());
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), QString());
        QStringList fieldTexts;
        collectTexts(iface, fieldTexts);
        for (const QString &t : fieldTexts)
            QVERIFY2(!t.contains(kKey.left(8), Qt::CaseInsensitive), qPrintable(t));

        p.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(p.window.get()));
        QStringList all;
        collectTexts(QAccessible::queryAccessibleInterface(p.window.get()), all);
        QVERIFY(all.size() > 50); // the tree was walked
        for (const QString &t : all)
            QVERIFY2(!t.contains(kKey.left(8), Qt::CaseInsensitive), qPrintable(t));
    }
};

QTEST_MAIN(TestStsKeyAccessibility)
#include "tst_stskeyaccessibility.moc"
