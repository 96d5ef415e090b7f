#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

class AppContainer;
class HistoryDeletion;
class HistoryDeletionDialog;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SettingsSwitchRow;

// "Accesibilidad": reduced motion and the chat text scale.
class AccessibilityPage : public QWidget
{
    Q_OBJECT
public:
    explicit AccessibilityPage(AppContainer &container, QWidget *parent = nullptr);
    SettingsSwitchRow *reduceMotion() const { return m_reduceMotion; }
    // "Pequeño", "Normal", "Grande", "Muy grande".
    const QList<QPushButton *> &levelButtons() const { return m_levels; }

private:
    void refresh();
    AppContainer &m_container;
    SettingsSwitchRow *m_reduceMotion;
    QList<QPushButton *> m_levels;
};

// "Nueva respuesta rápida".
class QuickReplyDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QuickReplyDialog(QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    // "Añadir" with a text that is not blank; the dialog then closes.
    void added(const QString &text);

private:
    QLineEdit *m_field;
    QPushButton *m_add;
    QPushButton *m_cancel;
};

// "Respuestas rápidas".
class QuickRepliesPage : public QWidget
{
    Q_OBJECT
public:
    explicit QuickRepliesPage(AppContainer &container, QWidget *parent = nullptr);
    QLineEdit *entryField() const { return m_entry; }
    QToolButton *addButton() const { return m_add; }
    // The remove buttons of the shown phrases, in stored order.
    QList<QToolButton *> removeButtons() const;
    QStringList shownPhrases() const;
    QuickReplyDialog *openDialog();
    QuickReplyDialog *dialog() const { return m_dialog; }

private:
    void rebuild();
    AppContainer &m_container;
    QVBoxLayout *m_rows;
    QLineEdit *m_entry;
    QToolButton *m_add;
    QPointer<QuickReplyDialog> m_dialog;
};

// "Historial de Mensajes".
class HistoryPage : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryPage(AppContainer &container, QWidget *parent = nullptr);
    SettingsSwitchRow *historySwitch() const { return m_switch; }
    QPushButton *deleteAllButton() const { return m_deleteAll; }
    // Opens the confirmation; "Borrar Todo" deletes every private history.
    HistoryDeletionDialog *askDeleteAll();

private:
    AppContainer &m_container;
    SettingsSwitchRow *m_switch;
    QPushButton *m_deleteAll;
    HistoryDeletion *m_deletion;
};
