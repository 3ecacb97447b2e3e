// The struct debug page in a shown main window, found by object name, for the page's tests.
#pragma once

#include "inspect/structdebugpagecontroller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTime>
#include <QTimer>

#include <memory>

namespace structdebugtest {

inline const QTime kClock(12, 34, 56, 789);

inline QVariantMap fieldRow(const QString &name, const QString &type, const QString &value, const QString &note = {})
{
    return {{"name", name}, {"type", type}, {"value", value}, {"note", note}};
}

// The page's lists are views over its frame models; these read them as the user sees them.
inline int rows(const QListView *list)
{
    return list->model()->rowCount();
}

inline qint64 idAt(const QListView *list, int row)
{
    return list->model()->index(row, 0).data(Qt::UserRole).toLongLong();
}

inline qint64 currentId(const QListView *list)
{
    const QModelIndex current = list->currentIndex();
    return current.isValid() ? current.data(Qt::UserRole).toLongLong() : -1;
}

struct PageFixture
{
    std::unique_ptr<QMainWindow> window;
    StructDebugPageController *controller = nullptr;
    QWidget *page = nullptr;
    QTabWidget *tabs = nullptr;
    QListView *all = nullptr;
    QLabel *header = nullptr;
    QLabel *summary = nullptr;
    QTableWidget *table = nullptr;
    QPlainTextEdit *raw = nullptr;
    QCheckBox *follow = nullptr;
    QComboBox *mode = nullptr;
    QTimer *timer = nullptr;

    template<typename T>
    T *child(const char *name) const
    {
        auto *widget = page->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("missing %s", name);
        return widget;
    }

    QListView *listOf(const QString &title) const
    {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == title)
                return qobject_cast<QListView *>(tabs->widget(i));
        }
        return nullptr;
    }

    // Shown: a hidden page leaves its lists alone until it is shown.
    bool setUpPage()
    {
        window = std::make_unique<QMainWindow>();
        controller = new StructDebugPageController(window->statusBar(), window.get());
        controller->setTimeSource([] { return kClock; });
        page = controller->buildUi(window.get());
        window->setCentralWidget(page);
        window->resize(1400, 700);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return false;
        tabs = child<QTabWidget>("tabWidgetStructTypes");
        all = child<QListView>("listWidgetStructAll");
        header = child<QLabel>("labelStructFrameHeader");
        summary = child<QLabel>("labelStructDebugSummary");
        table = child<QTableWidget>("tableWidgetStructFields");
        raw = child<QPlainTextEdit>("plainTextEditStructRawHex");
        follow = child<QCheckBox>("checkBoxStructFollowLatest");
        mode = child<QComboBox>("comboBoxStructDisplayMode");
        timer = controller->findChild<QTimer *>(QStringLiteral("structDebugDisplayTimer"));
        return timer != nullptr;
    }
};

} // namespace structdebugtest
