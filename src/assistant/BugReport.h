#pragma once

#include <QByteArray>
#include <QDialog>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class AppContainer;
class Http;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct AppTheme;

// This system's own device data: never another system's names, never the
// host or user name.
struct DeviceDescription {
    QString platform;
    QString version;
    QString device;
    QString os;
};
DeviceDescription deviceDescription();

struct BugReportForm {
    QString nick;
    QString email;
    QString description;
    QString steps;
    QString severity = QStringLiteral("medio");
    QString reproducible = QStringLiteral("a_veces");
    QString screen;   // "1280x800"
};

// The field's message when a rule fails, else none.
std::optional<QString> validateDescription(const QString &text);
std::optional<QString> validateEmail(const QString &text);
// The 12 keys in order, as the JSON text sent. Description and steps are
// redacted first, so a pasted password arrives masked.
QByteArray bugReportBody(const BugReportForm &form, const DeviceDescription &device);

// "Reportar un error".
class BugReportDialog final : public QDialog
{
    Q_OBJECT
public:
    // nick: the one the user logged in with; sessionNick is read at send time.
    BugReportDialog(const AppTheme &theme, Http &http, QUrl endpoint, std::optional<QString> nick,
                    std::function<std::optional<QString>()> sessionNick,
                    std::function<void(const QString &)> succeeded, QWidget *parent = nullptr);

    QPlainTextEdit *descriptionField() const { return m_description; }
    QPlainTextEdit *stepsField() const { return m_steps; }
    QLineEdit *emailField() const { return m_email; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *choice(const QString &value) const;
    QString errorText() const;
    QString fieldMessage() const;
    bool isSending() const { return m_sending; }

    void sendBugReport();

private:
    void setSending(bool sending);
    void showError(const QString &text);
    void select(const QString &group, const QString &value);

    Http &m_http;
    QUrl m_endpoint;
    std::optional<QString> m_nick;
    std::function<std::optional<QString>()> m_sessionNick;
    std::function<void(const QString &)> m_succeeded;
    BugReportForm m_form;
    DeviceDescription m_device;
    QPlainTextEdit *m_description;
    QPlainTextEdit *m_steps;
    QLineEdit *m_email;
    QLabel *m_fieldMessage;
    QLabel *m_error;
    QPushButton *m_send;
    bool m_sending = false;
    QString m_primary;
};

// The help centre and what it opens.
class ScreenHost;
void showHelpCenter(ScreenHost &screen, const std::function<bool(const QUrl &)> &open = {});
void openBugReportDialog(ScreenHost &screen);
