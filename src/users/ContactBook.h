#pragma once

#include "core/StateNotifier.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class AppContainer;
class Preferences;

// One entry of the contact book; stored with its eleven keys in this order.
struct Contact {
    QString nick;
    std::optional<QString> realName;
    std::optional<QString> host;
    std::optional<QDateTime> lastSeen;
    std::optional<QDateTime> firstMet;
    int messageCount = 0;
    QStringList tags;
    std::optional<QString> notes;
    bool isFavorite = false;
    bool isBlocked = false;
    std::optional<QString> group;

    bool operator==(const Contact &) const = default;
    QJsonObject toJson() const;
    // None (with the reason in `error`) for a record of the wrong form.
    static std::optional<Contact> fromJson(const QJsonValue &value, QString *error = nullptr);
};

// Local times as the book records them: date, "T", time with milliseconds, no zone.
QString contactDateText(const QDateTime &time);
// A nick a private conversation can target: no blank, comma or control
// character, not beginning with "#", "&" or ":".
bool isValidContactNick(const QString &nick);

struct ContactBook {
    QList<Contact> contacts;
    QStringList groups;
    bool isLoading = false;
    bool operator==(const ContactBook &) const = default;
    const Contact *find(const QString &nick) const;
};

// The filters of the screen: favourites first, then by lower-cased nick.
QList<Contact> shownContacts(const QList<Contact> &contacts, const QString &search, const std::optional<QString> &group,
                             bool favouritesOnly);

class ContactBookNotifier final : public StateNotifier<ContactBook>
{
    Q_OBJECT
public:
    static inline const QString contactsKey = QStringLiteral("contacts_list");
    static inline const QString groupsKey = QStringLiteral("contact_groups");
    explicit ContactBookNotifier(Preferences &prefs, QObject *parent = nullptr);

    QCoro::Task<> load();
    bool addContact(const Contact &contact);
    void updateContact(const Contact &contact);
    void removeContact(const QString &nick);
    void toggleFavorite(const QString &nick);
    void addTag(const QString &nick, const QString &tag);
    void setGroup(const QString &nick, const std::optional<QString> &group);
    void addGroup(const QString &name);

    struct ImportResult {
        bool ok = false;
        QString error;
        int counted = 0;
        int invalid = 0;
    };
    // Groups and contacts of an exported document, written once at the end.
    ImportResult importDocument(const QByteArray &bytes);
    QByteArray exportDocument(const QDateTime &now) const;
    static QString importMessage(const ImportResult &result);

private:
    void writeContacts();
    void writeGroups();
    bool appendContact(QList<Contact> &list, const Contact &contact) const;
    // The same over many: `seen` holds the case-folded nicks already in `list`.
    static bool appendContact(QList<Contact> &list, QSet<QString> &seen, const Contact &contact);
    static QSet<QString> foldedNicks(const QList<Contact> &list);
    Preferences &m_prefs;
};

class PrivateNotesNotifier final : public StateNotifier<QHash<QString, QString>>
{
    Q_OBJECT
public:
    static inline const QString notesKey = QStringLiteral("user_private_notes_v1");
    explicit PrivateNotesNotifier(Preferences &prefs, QObject *parent = nullptr);
    QCoro::Task<> load();
    void setNote(const QString &nick, const QString &text);
    QString noteOf(const QString &nick) const { return state().value(nick.toLower()); }

private:
    Preferences &m_prefs;
};

ContactBookNotifier &contactBookProvider(AppContainer &container);
PrivateNotesNotifier &privateNotesProvider(AppContainer &container);
