// The configuration file import path on arbitrary bytes: document → fill of the real form →
// collect. Whatever the file holds, collect gives every contract key with its type and the
// lists at full table size, and no STS key text from the file reaches an export.
#include "config/configfiles.h"
#include "config/uwbconfigpagecontroller.h"
#include "link/configkeys.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdint>
#include <memory>

namespace {

namespace k = uwb::key;

struct Page
{
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
    UwbConfigPageController *controller = nullptr;

    Page()
    {
        auto *layout = new QVBoxLayout(page.get());
        auto *basic = new QFormLayout;
        basic->setObjectName(QStringLiteral("formLayoutUwbConfig"));
        auto *channel = new QComboBox(page.get());
        auto *prf = new QComboBox(page.get());
        auto *rate = new QComboBox(page.get());
        auto *preamble = new QComboBox(page.get());
        preamble->addItems({QStringLiteral("64"), QStringLiteral("128"), QStringLiteral("256"), QStringLiteral("1024")});
        auto *tag = new QLineEdit(page.get());
        basic->addRow(channel);
        basic->addRow(prf);
        basic->addRow(rate);
        basic->addRow(preamble);
        basic->addRow(tag);
        layout->addLayout(basic);
        auto *buttons = new QHBoxLayout;
        buttons->setObjectName(QStringLiteral("horizontalLayoutPage3Buttons"));
        auto *read = new QPushButton(page.get());
        auto *save = new QPushButton(page.get());
        buttons->addWidget(read);
        buttons->addWidget(save);
        layout->addLayout(buttons);
        controller = new UwbConfigPageController({channel, prf, rate, preamble, tag, read, save, nullptr}, page.get());
        controller->setLogFilePath(QStringLiteral("/dev/null/none")); // never written
        controller->setupPage();
    }
};

Page *thePage()
{
    static int argc = 1;
    static char name[] = "fuzz_configfile";
    static char *argv[] = {name, nullptr};
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    Q_UNUSED(app);
    static Page *page = new Page;
    return page;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// What a collect of the form must give, whatever a file filled in.
void checkCollected(const QVariantMap &c)
{
    check(c.size() == 45);
    const struct { QLatin1String key; int size; } lists[] = {{k::targets, 15}, {k::aoaLut, 21}, {k::eleLut, 21},
                                                            {k::rssiLutMixer, 5}, {k::rssiLutS1, 3}, {k::rssiLutS2, 3},
                                                            {k::rssiLutS3, 3}, {k::nRfGainOffset, 4}};
    for (const auto &l : lists)
        check(c.value(l.key).typeId() == QMetaType::QVariantList && c.value(l.key).toList().size() == l.size);
    for (QLatin1String key : {k::rxAntDelay, k::txAntDelay, k::retryBackoffMaxMs, k::dstwrRespTimeDelay})
        check(c.value(key).typeId() == QMetaType::ULongLong);
    check(c.value(k::rangingTimeInterval).typeId() == QMetaType::UInt);
    check(c.value(k::nStsIvHex).typeId() == QMetaType::QString);
    for (QLatin1String key : {k::deviceType, k::txPower, k::dataRate, k::nChannel, k::nPreambleLen, k::filterCoeffX1000,
                              k::nAoaLutEntryCnt, k::nEleLutEntryCnt, k::maxRespNumber, k::switchAnt0Io})
        check(c.value(key).typeId() == QMetaType::Int);
    check(c.value(k::nAoaLutEntryCnt).toInt() >= 0 && c.value(k::nAoaLutEntryCnt).toInt() <= 21);
    const QByteArray exported = uwb::config::configFileDocument(c, QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    check(!exported.contains("nStsKeyHex"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    Page *page = thePage();
    static bool checkedOnce = false;
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const uwb::config::ConfigFileRead read = uwb::config::readConfigFileDocument(bytes);
    check(read.ok == read.status.isEmpty());
    // A refused file changes nothing in the form, so what collect gives was checked after the
    // last fill already: the form is collected once per filled input, not once per input.
    if (!read.ok && checkedOnce)
        return 0;
    if (read.ok)
        page->controller->onUwbConfigReadData(read.map);
    checkCollected(page->controller->collectConfigMap());
    checkedOnce = true;
    return 0;
}
