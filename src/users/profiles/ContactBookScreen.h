#pragma once

#include "users/ContactBook.h"

#include <QDialog>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppContainer;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class ContactRowsModel;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;

// What the screen asks of the desktop; the defaults use the file dialogs.
struct ContactBookHost {
    std::function<void(const QString &text, int ms)> snack = [](const QString &, int) {};
    // A failure's text, in the error style (the plain snack when unset).
    std::function<void(const QString &text, int ms)> errorSnack;
    std::function<QString(const QString &suggested)> savePath;
    std::function<QString()> openPath;
    // Leaves the screen (after "Abrir privado").
    std::function<void()> close = [] {};
};

// "Libreta social": search, group filter and favourites, the rows and their
// menu, the details sheet and the dialogs, import and export.
class ContactBookScreen final : public QWidget
{
    Q_OBJECT
public:
    ContactBookScreen(AppContainer &container, ContactBookHost host, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    void setGroupFilter(const std::optional<QString> &group);
    void setFavouritesOnly(bool on);
    // Nicks shown, in order, and the empty-list text when nothing shows.
    QStringList shownNicks() const;
    QString emptyText() const;
    QStringList menuItems(const QString &nick) const;
    // The row menu of `nick` ("⋮"), built when asked for.
    QMenu *contactMenu(const QString &nick);

    void handleContactAction(const QString &nick, const QString &key);
    QDialog *showAddContactDialog();
    QDialog *showNewGroupDialog();
    QDialog *showContactTagDialog(const QString &nick);
    QDialog *showContactNoteDialog(const QString &nick);
    QDialog *showContactGroupDialog(const QString &nick);
    QDialog *showContactDetailsSheet(const QString &nick);
    // Told once the file is written, or that it could not be.
    QCoro::Task<> exportContactBook();
    QCoro::Task<> importContactBook();

private:
    void rebuild();
    void rebuildRows();
    void openPrivate(const QString &nick);

    AppContainer &m_container;
    ContactBookHost m_host;
    ContactBookNotifier &m_book;
    PrivateNotesNotifier &m_notes;
    QString m_searchText;
    std::optional<QString> m_group;
    bool m_favouritesOnly = false;
    QLineEdit *m_search;
    QToolButton *m_star;
    QWidget *m_groups;
    QHBoxLayout *m_groupsLayout;
    ContactRowsModel *m_rows;
    QWidget *m_view;
    QLabel *m_empty;
    QList<Contact> m_shown;
};

// Text dialog of the book: a title, one field, "Cancelar" and a confirm;
// `confirm` answers whether the dialog closes.
class ContactTextDialog final : public QDialog
{
    Q_OBJECT
public:
    ContactTextDialog(const QString &title, const QString &label, const QString &confirmText, const QString &text,
                      std::function<bool(const QString &)> confirm, QWidget *parent = nullptr, bool multiLine = false);
    QString text() const;
    void setText(const QString &text);
    void confirm();
    QLabel *error() const { return m_error; }

private:
    QWidget *m_field;
    QLabel *m_error;
    std::function<bool(const QString &)> m_confirm;
};
