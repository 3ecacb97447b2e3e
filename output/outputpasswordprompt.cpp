#include "output/outputpasswordprompt.h"

#include "output/liveoutputs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace uwb {
namespace {

// The index of the entry for `url` that still waits, or -1 (the list changed meanwhile).
int waitingIndex(const LiveOutputs &outputs, const QString &url)
{
    const QList<OutputEntry> entries = outputs.entries();
    for (const int i : outputs.waitingForPassword()) {
        if (entries.at(i).settings.url == url)
            return i;
    }
    return -1;
}

} // namespace

OutputPasswordPrompt::OutputPasswordPrompt(LiveOutputs &outputs, QWidget *window)
    : QObject(window)
    , m_outputs(outputs)
    , m_window(window)
    , m_ask(dialogAsk())
{
    setObjectName(QStringLiteral("outputPasswordPrompt"));
    m_window->installEventFilter(this);
    connect(&m_outputs, &LiveOutputs::passwordWanted, this, &OutputPasswordPrompt::askNext);
}

void OutputPasswordPrompt::setAsk(Ask ask)
{
    m_ask = std::move(ask);
}

bool OutputPasswordPrompt::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        m_window->removeEventFilter(this);
        // In the event loop's next turn: the window's first show is not held up by the question.
        QTimer::singleShot(0, this, &OutputPasswordPrompt::askNext);
    }
    return QObject::eventFilter(watched, event);
}

void OutputPasswordPrompt::askNext()
{
    if (!m_shown || m_asking)
        return;
    const QList<int> waiting = m_outputs.waitingForPassword();
    if (waiting.isEmpty())
        return;
    const QString url = m_outputs.entries().at(waiting.first()).settings.url;
    m_asking = true;
    const QPointer<OutputPasswordPrompt> self(this);
    m_ask(m_window, url, [self, url](const PasswordAnswer &answer) {
        if (self)
            self->answered(url, answer);
    });
}

void OutputPasswordPrompt::answered(const QString &url, const PasswordAnswer &answer)
{
    m_asking = false;
    const int index = waitingIndex(m_outputs, url);
    if (index >= 0) {
        if (answer.given) {
            m_outputs.supplyPassword(index, answer.password, answer.keep);
            if (answer.keep && !answer.password.isEmpty())
                emit passwordKept();
        } else {
            m_outputs.declinePassword(index);
            emit declined(QStringLiteral("数据输出 %1: 未输入密码, 本次不连接").arg(url));
        }
    }
    // The next one in the event loop's next turn: a test's answer may come at once.
    QTimer::singleShot(0, this, &OutputPasswordPrompt::askNext);
}

OutputPasswordPrompt::Ask OutputPasswordPrompt::dialogAsk()
{
    return [](QWidget *parent, const QString &url, std::function<void(const PasswordAnswer &)> reply) {
        auto *dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("outputPasswordDialog"));
        dialog->setWindowTitle(QStringLiteral("数据输出密码"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto *text = new QLabel(QStringLiteral("%1 的密码:").arg(url), dialog);
        text->setObjectName(QStringLiteral("labelOutputPasswordUrl"));
        text->setWordWrap(true);
        auto *password = new QLineEdit(dialog);
        password->setObjectName(QStringLiteral("lineEditOutputPasswordAsked"));
        password->setEchoMode(QLineEdit::Password);
        auto *keep = new QCheckBox(QStringLiteral("保存密码（仅本用户可读的文件）"), dialog);
        keep->setObjectName(QStringLiteral("checkBoxKeepPasswordAsked"));
        auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
        box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("连接"));
        box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("pushButtonOutputPasswordOk"));
        box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
        box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("pushButtonOutputPasswordCancel"));
        auto *layout = new QVBoxLayout(dialog);
        layout->addWidget(text);
        layout->addWidget(password);
        layout->addWidget(keep);
        layout->addWidget(box);
        QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        // Read once as the dialog closes, then the field is emptied with it.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, password, keep, reply](int result) {
            PasswordAnswer answer;
            answer.given = result == QDialog::Accepted;
            if (answer.given) {
                answer.password = password->text();
                answer.keep = keep->isChecked();
            }
            password->clear();
            reply(answer);
        });
        // Window-modal and not exec(): the GUI thread goes on, the window stays painted.
        dialog->open();
    };
}

} // namespace uwb
