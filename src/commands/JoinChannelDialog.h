#pragma once

#include "commands/SlashCommands.h"
#include "settings/ThemePalette.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

// "Unirse a canal": a channel name and an optional key. Enter in a field
// does not submit; only "Unirse" does.
class JoinChannelDialog final : public QDialog
{
    Q_OBJECT
public:
    using JoinFunction = std::function<JoinOutcome(const QString &channel, const std::optional<QString> &key)>;
    using ToastFunction = std::function<void(const QString &text, int seconds)>;

    JoinChannelDialog(const AppTheme &theme, JoinFunction join, ToastFunction toast, QWidget *parent = nullptr);

    QLineEdit *channelField() const { return m_channel; }
    QLineEdit *passwordField() const { return m_password; }
    QPushButton *joinButton() const { return m_join; }
    QPushButton *cancelButton() const { return m_cancel; }

    // The "Unirse" action.
    void joinDialogSubmit();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    JoinFunction m_joinFunction;
    ToastFunction m_toast;
    QLineEdit *m_channel;
    QLineEdit *m_password;
    QPushButton *m_cancel;
    QPushButton *m_join;
};

// Opens the dialog over `parent` (not blocking); it deletes itself when closed.
JoinChannelDialog *showJoinChannelDialog(QWidget *parent, const AppTheme &theme, JoinChannelDialog::JoinFunction join,
                                         JoinChannelDialog::ToastFunction toast);
