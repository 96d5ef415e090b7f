#pragma once

#include <QLineEdit>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class AppContainer;
class LoginScreenState;
class QLabel;
class QProgressBar;
struct AppTheme;

// The login's text field: Shift+Insert pastes the clipboard's plain text.
class LoginTextField : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    // Replaces the selection (or appends) with `text`, caret after it.
    void handlePasteKey(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Progress of the connect flow: the compact form under the form, or the
// full-screen form of the automatic connect.
class LoginConnectingView final : public QWidget
{
    Q_OBJECT
public:
    enum class Form { Compact, FullScreen };
    LoginConnectingView(LoginScreenState &state, Form form, QWidget *parent = nullptr);
    void refresh(const AppTheme &theme);
    QString stepText() const;
    int progressPercent() const;
    QString channelText() const;

private:
    LoginScreenState &m_state;
    Form m_form;
    QProgressBar *m_bar;
    QLabel *m_step;
    QLabel *m_channel = nullptr;
    int m_shownStep = -1;
};

// Our own branding picture, drawn for the size asked.
// textArea: where the words go (the whole picture when invalid).
QPixmap loginBrandingPixmap(const QSize &size, const QRect &textArea = QRect());

// The dialogs of the connect flow, awaited until they close.
QCoro::Task<std::optional<bool>> showEntryGateDialog(QWidget *parent, AppContainer &container, bool ageConfirmed,
                                                     bool rulesAccepted, bool registeredMode);
QCoro::Task<std::optional<QString>> askBouncerCredentials(QWidget *parent);
void showThemeDialog(QWidget *parent, AppContainer &container);
