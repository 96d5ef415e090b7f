/*
 * Declares a settings screen with five switches and two nick lists, blocked and allowed, plus the
 * dialog that asks for a nick to add to either. One Kind value names the list throughout, from the
 * dialog's constructor to the coroutines that remove or confirm a nick. The screen keeps its own
 * copies of the switch values and lists beside the PrivacySettings reference. Work that has to
 * wait runs in QCoro tasks, with loaded and settled as the signals to listen for.
 */
#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class PrivacySettings;

// "Bloquear Usuario" / "Agregar Usuario Permitido": one nick field.
class PrivacyAddUserDialog : public QDialog
{
    Q_OBJECT
public:
    // Passed along with the nick by the screen's methods, because the same nick may stand in both
    // lists and the text alone would not tell which one is meant.
    enum class Kind { Blocked, Allowed };
    PrivacyAddUserDialog(Kind kind, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    // The confirm button with a non-empty field.
    void confirmed(const QString &nick);

private:
    QLineEdit *m_field;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};

// The "Privacidad" screen.
class PrivacySettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PrivacySettingsScreen(PrivacySettings &settings, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QCheckBox *incognitoSwitch() const { return m_incognito; }
    QCheckBox *hidePresenceSwitch() const { return m_hidePresence; }
    QCheckBox *hideTypingSwitch() const { return m_hideTyping; }
    QCheckBox *allowWhoisSwitch() const { return m_allowWhois; }
    QCheckBox *saveHistorySwitch() const { return m_saveHistory; }
    QToolButton *blockedCardHeader() const { return m_blockedHeader; }
    QToolButton *allowedCardHeader() const { return m_allowedHeader; }
    // The line under each list card's title: the count, or the allowed
    // list's empty text.
    QLabel *blockedCardSubtitle() const { return m_blockedSubtitle; }
    QLabel *allowedCardSubtitle() const { return m_allowedSubtitle; }
    QPushButton *blockUserButton() const { return m_blockButton; }
    QPushButton *allowUserButton() const { return m_allowButton; }
    // A reference to the member, not a snapshot: copy it before doing anything that may change the
    // list.
    const QStringList &shownBlocked() const { return m_blocked; }
    const QStringList &shownAllowed() const { return m_allowed; }
    // Remove button of a shown nick, or null.
    QToolButton *removeButtonFor(PrivacyAddUserDialog::Kind kind, const QString &nick) const;
    // The add dialog now open, or null.
    PrivacyAddUserDialog *openDialog() const { return m_dialog; }

    QCoro::Task<> loadPrivacySettingsThenRefresh();

Q_SIGNALS:
    void loaded();
    // A switch, a removal or an addition has been written.
    void settled();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildBody();
    QWidget *switchCard(QCheckBox *box, const QString &title, const QString &line);
    void refresh();
    void rebuildList(PrivacyAddUserDialog::Kind kind);
    void restyle();
    void openAddDialog(PrivacyAddUserDialog::Kind kind);
    QCoro::Task<> onSwitch(QCheckBox *box, bool on);
    // The nick is taken by value here and in onConfirm, so the coroutine frame owns it. A
    // reference could dangle once the task suspends, for instance when the button or dialog that
    // supplied it is gone.
    QCoro::Task<> onRemove(PrivacyAddUserDialog::Kind kind, QString nick);
    QCoro::Task<> onConfirm(PrivacyAddUserDialog::Kind kind, QString nick);

    // Held by reference, so the settings object must outlive the screen.
    PrivacySettings &m_settings;
    // True from construction, so isLoading() already answers true before any load has been
    // started.
    bool m_loading = true;
    bool m_incognitoValue = false;
    bool m_hidePresenceValue = false;
    bool m_hideTypingValue = false;
    bool m_allowWhoisValue = true;
    bool m_saveHistoryValue = true;
    QStringList m_blocked;
    QStringList m_allowed;

    QLabel *m_appBar;
    QStackedWidget *m_stack;
    QCheckBox *m_incognito;
    QCheckBox *m_hidePresence;
    QCheckBox *m_hideTyping;
    QCheckBox *m_allowWhois;
    QCheckBox *m_saveHistory;
    QToolButton *m_blockedHeader = nullptr;
    QToolButton *m_allowedHeader = nullptr;
    QLabel *m_blockedSubtitle = nullptr;
    QLabel *m_allowedSubtitle = nullptr;
    // Keyed by QObject pointer, the type eventFilter receives as `watched`, so a row can be
    // matched to its header button without a cast.
    QHash<QObject *, QToolButton *> m_headerRows;
    QWidget *m_blockedBody = nullptr;
    QWidget *m_allowedBody = nullptr;
    QVBoxLayout *m_blockedRows = nullptr;
    QVBoxLayout *m_allowedRows = nullptr;
    QPushButton *m_blockButton = nullptr;
    QPushButton *m_allowButton = nullptr;
    // QPointer turns null by itself when the dialog is destroyed, so openDialog() needs no reset
    // on close.
    QPointer<PrivacyAddUserDialog> m_dialog;
};
