#pragma once

#include "moderation/OperatorResults.h"
#include "settings/ThemePalette.h"

#include <QDialog>
#include <QPointer>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class AppContainer;
class IRCService;
class QPushButton;

namespace moderation {

inline const QString tlsOnlyText = QStringLiteral("La contraseña solo se envía por una conexión cifrada (TLS).");


struct IrcOpFormField {
    QString label;
    QString hint;
    QString preset;
    bool hidden = false;
    bool threeLines = false;
    bool required = false;
    bool oneWord = false;   // IRC takes it as one word: no blank inside
};

// One command form: what it asks, what it sends and what it says after.
struct IrcOpFormEntry {
    QString command;
    QString title;
    QList<IrcOpFormField> fields;
    Argb accent = 0;
    bool defaultButtonColour = false;
    // The values, trimmed; false when nothing went out.
    std::function<bool(IRCService &irc, const QStringList &values)> send;
    // Beyond the required fields: false stops the confirm silently (CONNECT's port).
    std::function<bool(const QStringList &values)> accepts;
    // Whether these values carry a password (sent only over TLS).
    std::function<bool(const QStringList &values)> carriesPassword;
    // A 4 s snack bar, or the results dialog with this title (then no snack bar).
    std::function<QString(const QStringList &values)> snack;
    QString resultsTitle;
};

// The 24 forms, in the order of the menu.
const QList<IrcOpFormEntry> &ircOpFormTable();
const IrcOpFormEntry *ircOpFormEntry(const QString &command);

// The confirm dialog of one operator command.
class IrcOpCommandForm final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int snackMs = 4000;
    IrcOpCommandForm(AppContainer &container, const IrcOpFormEntry &entry, QWidget *parent);
    ~IrcOpCommandForm() override;

    const IrcOpFormEntry &entry() const { return m_entry; }
    int fieldCount() const { return int(m_fields.size()); }
    QWidget *field(int i) const { return m_fields.at(i); }
    QString fieldText(int i) const;
    void setFieldText(int i, const QString &text);
    QPushButton *confirmButton() const { return m_confirm; }
    // The confirm: checks, sends, closes and gives the feedback; false when it stays open.
    bool confirm();

protected:
    void done(int result) override;

private:
    void clearHiddenFields();
    void say(const QString &text);

    AppContainer &m_container;
    IrcOpFormEntry m_entry;
    QList<QWidget *> m_fields;
    QPushButton *m_confirm = nullptr;
    QPointer<QWidget> m_anchor;
};

// Opens the form of `command` over `parent` (null for an unknown command).
IrcOpCommandForm *openIrcOpCommandForm(AppContainer &container, QWidget *parent, const QString &command);

// "«<label>» no puede contener espacios."
QString blankInWordText(const QString &label);

} // namespace moderation
