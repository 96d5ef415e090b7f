#pragma once

// "Registrar Canal": the nick service must know the nick (STATUS 3), then a
// local form is checked and the network's web form opens in the browser.
// Nothing typed in the form is sent or stored.

#include "settings/ThemePalette.h"

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class AppContainer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Where the web form is opened: the desktop's browser, a recording fake in tests.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl &url) const;
    virtual bool open(const QUrl &url);
};
UrlOpener &urlOpenerProvider(AppContainer &container);

// Each gives the error text, or none when valid.
std::optional<QString> validateChannelRegName(const QString &text);
std::optional<QString> validateRegDescription(const QString &text);
std::optional<QString> validateRegEmail(const QString &text);
std::optional<QString> validateRegNickPassword(const QString &text);
std::optional<QString> validateAntispamAnswer(const QString &text);

// "Tu nick "…" no está registrado (status: …)…".
QString nickRequiredText(const QString &nick, std::optional<int> status);

// What the flow needs of the place that started it.
struct ChannelRegistrationContext {
    AppContainer *container = nullptr;
    QPointer<QWidget> parent;
    // The flow stops when this says no (the starting screen is gone).
    std::function<bool()> isMounted;
    std::function<void(const QString &text, int ms, bool primary)> snack;
    // showNickRegistrationDialog of the nick registration.
    std::function<void(QWidget *parent)> showNickRegistrationDialog;
};

class ChannelRegistrationForm final : public QDialog
{
    Q_OBJECT
public:
    ChannelRegistrationForm(const ChannelRegistrationContext &context, const QString &nick, const AppTheme &theme,
                            QWidget *parent = nullptr);
    ~ChannelRegistrationForm() override;

    // submitChannelRegistration.
    void submitChannelRegistration();
    bool isSubmitting() const { return m_submitting; }
    QLineEdit *field(const QString &name) const;
    QPlainTextEdit *textField(const QString &name) const;
    QString errorText(const QString &name) const;
    QPushButton *submitButton() const { return m_submit; }

private:
    bool validateAll();
    void clearSecret();

    ChannelRegistrationContext m_context;
    bool m_submitting = false;
    QPushButton *m_submit = nullptr;
    QPushButton *m_cancel = nullptr;
};

// The whole flow: the check dialog, then the nick dialog or the form.
QCoro::Task<> openChannelRegistration(ChannelRegistrationContext context);
