#include "output/outputtransports.h"

#include "output/sampleoutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

namespace uwb {

namespace {

struct Transports
{
    QMutex mutex;
    OutputTransportFactory linked = nullptr;
    OutputTransportFactory loaded = nullptr;
    QString moduleFile;   // empty: the default
    QString loadError;    // why the module could not be loaded, once tried
    bool tried = false;
    // Kept loaded for the rest of the run: outputs made by them may live until the end.
    QList<QLibrary *> libraries;
};

Transports &transports()
{
    // Never destroyed: outputs may still be stopping while the program's statics go.
    static Transports &t = *new Transports;
    return t;
}

OutputTransportFactory loadModule(Transports &t, QString *error)
{
    if (t.loaded || t.tried) {
        if (!t.loaded)
            *error = t.loadError;
        return t.loaded;
    }
    t.tried = true;
    const QString file = t.moduleFile.isEmpty() ? outputModuleFile() : t.moduleFile;
    auto *library = new QLibrary(file);
    // Every symbol bound now, so a module that does not fit this program fails here, not later
    // in the middle of sending.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (library->load()) {
        t.loaded = reinterpret_cast<OutputTransportFactory>(library->resolve(KAVRELO_MAKE_OUTPUT_SYMBOL));
        if (t.loaded) {
            t.libraries.append(library);
            return t.loaded;
        }
    }
    t.loadError = QStringLiteral("the outputs module %1 cannot be loaded: %2").arg(file, library->errorString());
    delete library;
    *error = t.loadError;
    return nullptr;
}

} // namespace

void setLinkedOutputTransports(OutputTransportFactory factory)
{
    Transports &t = transports();
    const QMutexLocker lock(&t.mutex);
    t.linked = factory;
}

QString outputModuleFile()
{
    // KAVRELO_OUTPUT_MODULE: the module's path relative to the program's folder, the same in
    // the build folder as where the package installs both.
    const QString programDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return QDir::cleanPath(programDir + QLatin1Char('/') + QStringLiteral(KAVRELO_OUTPUT_MODULE));
}

void setOutputModuleFile(const QString &path)
{
    Transports &t = transports();
    const QMutexLocker lock(&t.mutex);
    if (t.moduleFile == path)
        return;
    t.moduleFile = path;
    t.loaded = nullptr;
    t.tried = false;
    t.loadError.clear();
}

std::unique_ptr<SampleOutput> makeOutputTransport(const OutputSettings &settings, const OutputTarget &target,
                                                  QString *error)
{
    Transports &t = transports();
    OutputTransportFactory factory = nullptr;
    {
        const QMutexLocker lock(&t.mutex);
        factory = t.linked ? t.linked : loadModule(t, error);
    }
    return factory ? std::unique_ptr<SampleOutput>(factory(settings, target)) : nullptr;
}

} // namespace uwb
