#pragma once

// The window's question for the password of an MQTT output that waits for one (a user name in
// its address, no kept password, none in KAVRELO_MQTT_PASSWORD). Asked once the window is first
// shown, one output at a time, without waiting on the GUI thread: the answer starts that output,
// "取消" leaves it out for this run. The question itself is a seam, so tests answer it.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace uwb {

class LiveOutputs;

struct PasswordAnswer
{
    bool given = false;  // false: cancelled
    QString password;    // may be empty: the user name alone
    bool keep = false;   // keep it in the file only the user can read
};

class OutputPasswordPrompt : public QObject
{
    Q_OBJECT

public:
    // Shows the question for `url` and returns at once; `reply` is called once, later (or at
    // once), with the answer. The window's dialog unless a test puts its own in.
    using Ask = std::function<void(QWidget *parent, const QString &url, std::function<void(const PasswordAnswer &)> reply)>;

    // Asks for `outputs`' waiting entries once `window` has been shown, and whenever a new list
    // leaves one waiting.
    OutputPasswordPrompt(LiveOutputs &outputs, QWidget *window);

    void setAsk(Ask ask);
    static Ask dialogAsk();

signals:
    // A password to keep was given: the list is to be saved.
    void passwordKept();
    // "数据输出 mqtt://…: 未输入密码, 本次不连接" for the status bar.
    void declined(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void askNext();

private:
    void answered(const QString &url, const PasswordAnswer &answer);

    LiveOutputs &m_outputs;
    QWidget *m_window;
    Ask m_ask;
    bool m_shown = false;
    bool m_asking = false;
};

} // namespace uwb
