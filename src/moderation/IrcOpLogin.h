#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class AppContainer;
class QLineEdit;

namespace moderation {

// "Autenticarse como IRCop". The password lives only in its field (cleared
// when the dialog closes) and in the one OPER line.
class IrcOpLoginDialog final : public QDialog
{
    Q_OBJECT
public:
    IrcOpLoginDialog(AppContainer &container, const QString &prefillNick, QWidget *parent);
    ~IrcOpLoginDialog() override;
    QLineEdit *nickField() const { return m_nick; }
    QLineEdit *passwordField() const { return m_password; }
    bool showsAlreadyOperator() const { return m_alreadyOperator; }
    // "Autenticarse": false when the dialog stays open.
    bool confirm();

protected:
    void done(int result) override;

private:
    void say(const QString &text, int ms);

    AppContainer &m_container;
    QPointer<QWidget> m_anchor;
    bool m_alreadyOperator = false;
    QLineEdit *m_nick = nullptr;
    QLineEdit *m_password = nullptr;
};

// The staff gate, then the dialog; null (denial snack bar) when not staff.
IrcOpLoginDialog *showIrcOpLoginDialog(AppContainer &container, QWidget *screen, const QString &prefillNick);
// The own profile sheet's rows: close the sheet (`closeSheet`, else the open
// bottom sheet), then the dialog or the menu.
void openIrcOpLoginFromProfile(AppContainer &container, QWidget *screen, const QString &nick,
                               std::function<void()> closeSheet = {});
void openIrcOpMenuFromProfile(AppContainer &container, QWidget *screen, std::function<void()> closeSheet = {});
// At every 381: "Te has identificado como operador IRC exitosamente" for 5 s;
// nothing once the screen is gone. `rebuild` asks the screen to rebuild first.
void onIrcOpLoginSucceeded(QWidget *screen, const std::function<void()> &rebuild = {});

} // namespace moderation
