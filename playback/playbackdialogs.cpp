#include "playback/playbackdialogs.h"

#include "link/lastfolder.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>

#include <algorithm>
#include <memory>

namespace {

// Shows a cancellable progress dialog once the load has run for a while; a short load shows none.
class LoadProgressDialog
{
public:
    explicit LoadProgressDialog(QWidget *parent)
        : m_parent(parent)
    {
        m_clock.start();
    }
    // The QPointer turns null if the parent has already destroyed the dialog, so it is not deleted
    // twice.
    ~LoadProgressDialog() { delete m_dialog; }
    LoadProgressDialog(const LoadProgressDialog &) = delete;
    LoadProgressDialog &operator=(const LoadProgressDialog &) = delete;

    bool update(qint64 done, qint64 total)
    {
        if (!m_dialog && m_clock.elapsed() >= PlaybackDialogs::kProgressDelayMs) {
            // Progress is counted in thousandths: 3 of 4 bytes shows 750. The value set below
            // stops at 999, so the maximum is never reached.
            m_dialog = new QProgressDialog(QStringLiteral("正在加载回放文件…"), QStringLiteral("取消"), 0, 1000, m_parent);
            m_dialog->setWindowTitle(QStringLiteral("打开 UWB 定位回放文件"));
            m_dialog->setWindowModality(Qt::WindowModal);
            // The delay has already been counted by m_clock, so the dialog adds none of its own.
            m_dialog->setMinimumDuration(0);
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
            m_dialog->show();
        }
        // Without a dialog there is nothing to cancel, so the load goes on.
        if (!m_dialog)
            return true;
        // setValue lets the window-modal dialog take the cancel click.
        m_dialog->setValue(total > 0 ? int(std::clamp<qint64>(done * 1000 / total, 0, 999)) : 0);
        return !m_dialog->wasCanceled();
    }

private:
    QPointer<QWidget> m_parent;
    QPointer<QProgressDialog> m_dialog;
    QElapsedTimer m_clock;
};

} // namespace

PlaybackDialogs PlaybackDialogs::standard()
{
    PlaybackDialogs d;
    d.openFileName = [](QWidget *parent, const QString &caption, const QString &filters) {
        const QString chosen =
            QFileDialog::getOpenFileName(parent, caption, uwb::dialogStartPath(QStringLiteral("recording")), filters);
        uwb::rememberDialogChoice(QStringLiteral("recording"), chosen);
        return chosen;
    };
    d.openFolderName = [](QWidget *parent, const QString &caption) {
        const QString chosen =
            QFileDialog::getExistingDirectory(parent, caption, uwb::dialogStartPath(QStringLiteral("recording")));
        uwb::rememberDialogChoice(QStringLiteral("recording"), chosen, true);
        return chosen;
    };
    d.information = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
    };
    d.warning = [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    };
    d.loadProgress = [](QWidget *parent) -> uwb::LoadProgress {
        auto dialog = std::make_shared<LoadProgressDialog>(parent);
        return [dialog](qint64 done, qint64 total) { return dialog->update(done, total); };
    };
    return d;
}
