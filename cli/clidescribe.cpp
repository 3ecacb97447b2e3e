// describe: the configuration file's keys, from the tables the configuration form is built from.

#include "cli/clicommands.h"

#include "config/configdescribe.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace uwb::cli {
namespace {

QString roff(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

QStringList facts(const config::ConfigKeyDescription &d)
{
    QStringList lines;
    QString head = d.type;
    if (!d.unit.isEmpty())
        head += QStringLiteral(", unit ") + d.unit;
    if (!d.range.isEmpty())
        head += QStringLiteral(", ") + d.range;
    lines.append(head);
    if (!d.codes.isEmpty())
        lines.append(QStringLiteral("codes: ") + d.codes.join(QStringLiteral("; ")));
    lines.append(d.writtenBy.isEmpty() ? QStringLiteral("read only: apply leaves it as the module has it")
                                       : QStringLiteral("written by ") + d.writtenBy);
    if (!d.meaning.isEmpty())
        lines.append(d.meaning);
    return lines;
}

} // namespace

int runDescribe(const CliRequest &request, const CliOutput &io)
{
    const QList<config::ConfigKeyDescription> keys = config::describeConfigKeys();
    if (request.json) {
        QJsonArray array;
        for (const config::ConfigKeyDescription &d : keys) {
            array.append(QJsonObject{{QStringLiteral("key"), d.key},
                                     {QStringLiteral("type"), d.type},
                                     {QStringLiteral("unit"), d.unit},
                                     {QStringLiteral("range"), d.range},
                                     {QStringLiteral("codes"), QJsonArray::fromStringList(d.codes)},
                                     {QStringLiteral("writtenBy"), d.writtenBy},
                                     {QStringLiteral("meaning"), d.meaning}});
        }
        io.out.write(QJsonDocument(array).toJson());
        return ExitOk;
    }
    QString text;
    if (request.man) {
        for (const config::ConfigKeyDescription &d : keys) {
            text += QStringLiteral(".TP\n.B %1\n").arg(d.key);
            text += roff(facts(d).join(QStringLiteral(".\n"))).replace(QStringLiteral(".\n"), QStringLiteral(".\n.br\n"))
                    + QStringLiteral(".\n");
        }
    } else {
        for (const config::ConfigKeyDescription &d : keys) {
            text += d.key + QLatin1Char('\n');
            for (const QString &line : facts(d))
                text += QStringLiteral("    ") + line + QLatin1Char('\n');
        }
    }
    io.out.write(text.toUtf8());
    return ExitOk;
}

} // namespace uwb::cli
