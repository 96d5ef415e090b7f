#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include <optional>

class AppContainer;
class IRCService;
class QLabel;
class QLineEdit;
struct AppTheme;
struct Config;

// The nick service's REGISTER from the chat screen ("Registro de Nick").
std::optional<QString> validateRegistrationNick(const std::optional<QString> &text);
// Also refuses a blank anywhere: on the wire it would split password and e-mail.
std::optional<QString> validateRegistrationPassword(const std::optional<QString> &text);
std::optional<QString> validateRegistrationEmail(const std::optional<QString> &text);

// What a send ended in: the snack bar's text and time, and whether a line left.
struct ServiceRequestResult {
    bool sent = false;
    QString snack;
    int durationMs = 0;
};
// The session is there to take the line (connected and its socket open).
bool serviceSessionUp(const IRCService &irc);
// "REGISTER <password> <e-mail>" to the nick service, no local copy.
ServiceRequestResult submitNickRegistration(IRCService &irc, const Config &config, const QString &sessionNick,
                                            const QString &password, const QString &email);

// The services dialogs' header: a mark, a title and a line on `gradient`.
QString serviceDialogGradient(const AppTheme &theme);
QWidget *serviceDialogHeader(QWidget *parent, const QString &emoji, const QString &title, const QString &line,
                             const QString &gradient);
// A snack bar over the window of `where`.
void showServiceSnack(QWidget *where, const QString &text, int durationMs, const QColor &background = QColor());

class NickRegistrationDialog final : public QDialog
{
    Q_OBJECT
public:
    NickRegistrationDialog(AppContainer &container, QWidget *parent);
    // "Aceptar": validation, then the send; the dialog stays open when nothing left.
    void submit();

private:
    AppContainer &m_container;
    QLineEdit *m_nick;
    QLineEdit *m_password;
    QLineEdit *m_email;
    QLabel *m_nickError;
    QLabel *m_passwordError;
    QLabel *m_emailError;
};

// Opens the dialog over `from` (the chat screen or the settings).
void showNickRegistrationDialog(AppContainer &container, QWidget *from);
