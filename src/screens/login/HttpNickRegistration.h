#pragma once

#include "core/Http.h"

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class LoginScreenState;
class QLabel;
class QLineEdit;
class QPushButton;
struct AppTheme;

// Runs the request `start` makes and waits for it at most `ms` on `clock`:
// none when the time ran out first (the late answer is dropped).
QCoro::Task<std::optional<HttpResponse>> httpWithin(Clock &clock, qint64 ms, std::function<QCoro::Task<HttpResponse>()> start);

// The HTTP registration's own time-out.
inline constexpr qint64 kHttpRegistrationTimeoutMs = 15000;
inline constexpr qint64 kHttpRegistrationCloseMs = 2000;

// The six rules of the form, in order, on trimmed texts: the first failing
// rule's text, or none.
std::optional<QString> validateHttpRegistration(const QString &nick, const QString &password, const QString &email);

// What the endpoint's answer means.
struct HttpRegistrationOutcome {
    bool success = false;
    QString text; // the error text on failure
    bool operator==(const HttpRegistrationOutcome &) const = default;
};
// `reply` none: the request timed out.
HttpRegistrationOutcome httpRegistrationOutcome(const std::optional<HttpResponse> &reply);
// The success line of a registered nick.
QString httpRegistrationSuccessText(const QString &nick);
// The form body: "username", "password" and, with an e-mail, "email".
QUrlQuery httpRegistrationForm(const QString &nick, const QString &password, const QString &email);

// The dialog's state, made afresh on every opening.
class HttpNickRegistrationForm final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QString nick;
    QString password;
    QString email;
    bool obscure = true;
    bool submitting = false;
    std::optional<QString> errorText;
    std::optional<QString> successText;
    void update() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
    // A success asks the dialog to close (2 s later).
    void closeRequested();
};

// "Registrar Nick" over HTTP, over the login screen.
class HttpNickRegistrationDialog final : public QDialog
{
    Q_OBJECT
public:
    HttpNickRegistrationDialog(LoginScreenState &state, const AppTheme &theme, QWidget *parent);
    HttpNickRegistrationForm &form() const { return *m_form; }
    void refresh();

private:
    LoginScreenState &m_state;
    HttpNickRegistrationForm *m_form;
    QLineEdit *m_nick;
    QLineEdit *m_password;
    QAction *m_eye;
    QLineEdit *m_email;
    QLabel *m_error;
    QLabel *m_success;
    QPushButton *m_submit;
};
