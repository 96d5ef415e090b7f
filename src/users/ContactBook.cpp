/*
 * Keeps the contact book and the private notes as JSON text in the preferences and offers
 * filtering, import and export over them. Each notifier holds its data as state: load() fills it
 * from the preferences, and an edit copies the state, changes the copy, publishes it and then
 * writes the whole list back. Since the contact and group writers read the published state,
 * setState() must come before them. Contact nicks are compared without regard to case and notes
 * are keyed by lower-cased nick, while groups and tags are matched exactly. Stored text that
 * cannot be parsed is passed to keepUnreadable() before later edits overwrite it.
 */
#include "users/ContactBook.h"

#include "core/AppContainer.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "users/StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("Libreta");

// An absent value is written as null, so the key is still in the object; readText() treats null
// and a missing key alike.
QJsonValue optText(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue optDate(const std::optional<QDateTime> &v)
{
    return v ? QJsonValue(contactDateText(*v)) : QJsonValue(QJsonValue::Null);
}

// A missing or null key succeeds and leaves `out` as it was, so the caller's default stands. Only
// a value of another type fails, with `error` naming the key.
bool readText(const QJsonObject &o, const char *key, std::optional<QString> &out, QString &error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString()) {
        error = QStringLiteral("\"%1\" no es un texto").arg(QLatin1String(key));
        return false;
    }
    out = v.toString();
    return true;
}

bool readDate(const QJsonObject &o, const char *key, std::optional<QDateTime> &out, QString &error)
{
    std::optional<QString> text;
    if (!readText(o, key, text, error))
        return false;
    // No text means no date, which is not an error. A text that is present must parse as an ISO
    // date, or the whole read fails.
    if (!text)
        return true;
    const QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!t.isValid()) {
        error = QStringLiteral("fecha no válida en \"%1\": %2").arg(QLatin1String(key), *text);
        return false;
    }
    out = t;
    return true;
}

bool readBool(const QJsonObject &o, const char *key, bool &out, QString &error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isBool()) {
        error = QStringLiteral("\"%1\" no es verdadero/falso").arg(QLatin1String(key));
        return false;
    }
    out = v.toBool();
    return true;
}

} // namespace

// Written as local time without an offset: 12:00 UTC on a machine two hours ahead becomes
// 14:00:00.000. Text without an offset is read back as local time, so the value survives a round
// trip within the same time zone.
QString contactDateText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Refuses empty text, a leading "#", "&" or ":", and any blank, comma or control character. Outer
// blanks count too, so callers trim first: " ana" fails and "ana" passes.
bool isValidContactNick(const QString &nick)
{
    if (nick.isEmpty() || nick.startsWith(u'#') || nick.startsWith(u'&') || nick.startsWith(u':'))
        return false;
    for (const QChar ch : nick)
        if (ch.isSpace() || ch == u',' || ch.category() == QChar::Other_Control)
            return false;
    return true;
}

QJsonObject Contact::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("nick"), nick);
    o.insert(QStringLiteral("realName"), optText(realName));
    o.insert(QStringLiteral("host"), optText(host));
    o.insert(QStringLiteral("lastSeen"), optDate(lastSeen));
    o.insert(QStringLiteral("firstMet"), optDate(firstMet));
    o.insert(QStringLiteral("messageCount"), messageCount);
    o.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
    o.insert(QStringLiteral("notes"), optText(notes));
    o.insert(QStringLiteral("isFavorite"), isFavorite);
    o.insert(QStringLiteral("isBlocked"), isBlocked);
    o.insert(QStringLiteral("group"), optText(group));
    return o;
}

// One field of the wrong type refuses the whole contact, whereas missing or null fields keep the
// defaults of Contact. Only "nick" must be there. Its content is not checked here, so an empty
// nick passes; importDocument() applies isValidContactNick() itself.
std::optional<Contact> Contact::fromJson(const QJsonValue &value, QString *errorOut)
{
    QString error;
    // Catches `error` by reference, so it hands over the text set just before the call; a null
    // `errorOut` means the caller does not want it.
    auto fail = [&]() -> std::optional<Contact> {
        if (errorOut)
            *errorOut = error;
        return std::nullopt;
    };
    if (!value.isObject()) {
        error = QStringLiteral("el contacto no es un objeto");
        return fail();
    }
    const QJsonObject o = value.toObject();
    Contact c;
    const QJsonValue nick = o.value(QStringLiteral("nick"));
    if (!nick.isString()) {
        error = QStringLiteral("\"nick\" no es un texto");
        return fail();
    }
    c.nick = nick.toString();
    if (!readText(o, "realName", c.realName, error) || !readText(o, "host", c.host, error)
        || !readDate(o, "lastSeen", c.lastSeen, error) || !readDate(o, "firstMet", c.firstMet, error)
        || !readText(o, "notes", c.notes, error) || !readText(o, "group", c.group, error)
        || !readBool(o, "isFavorite", c.isFavorite, error) || !readBool(o, "isBlocked", c.isBlocked, error))
        return fail();
    const QJsonValue count = o.value(QStringLiteral("messageCount"));
    if (!count.isUndefined() && !count.isNull()) {
        // JSON numbers are read as doubles, so a round trip through an integer finds fractions:
        // 3.5 becomes 3 and is refused, 3.0 stays equal and is accepted.
        if (!count.isDouble() || count.toDouble() != double(qint64(count.toDouble()))) {
            error = QStringLiteral("\"messageCount\" no es un número entero");
            return fail();
        }
        c.messageCount = count.toInt();
    }
    const QJsonValue tags = o.value(QStringLiteral("tags"));
    if (!tags.isUndefined() && !tags.isNull()) {
        if (!tags.isArray()) {
            error = QStringLiteral("\"tags\" no es una lista");
            return fail();
        }
        for (const QJsonValue &t : tags.toArray()) {
            if (!t.isString()) {
                error = QStringLiteral("un tag no es un texto");
                return fail();
            }
            c.tags.append(t.toString());
        }
    }
    return c;
}

// The result points into `contacts` and is valid only until that list changes, so copy the contact
// before editing it.
const Contact *ContactBook::find(const QString &nick) const
{
    for (const Contact &c : contacts)
        if (c.nick.compare(nick, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// The filters add up: a contact must pass the favourites, group and search tests that are in use.
// An empty or absent group means any group, otherwise the name must match exactly and contacts
// without a group drop out. The search is a case-blind substring match on nick, notes and tags.
QList<Contact> shownContacts(const QList<Contact> &contacts, const QString &search, const std::optional<QString> &group,
                             bool favouritesOnly)
{
    const QString needle = search.toLower();
    const bool byGroup = group && !group->isEmpty();
    // Pairs each lower-cased nick with a pointer into `contacts`, so the sort neither folds nicks
    // again at each comparison nor moves whole contacts. The pointers hold because the source list
    // does not change here.
    QList<std::pair<QString, const Contact *>> kept;
    kept.reserve(contacts.size());
    for (const Contact &c : contacts) {
        if (favouritesOnly && !c.isFavorite)
            continue;
        if (byGroup && c.group != group)
            continue;
        if (!needle.isEmpty()) {
            bool hit = c.nick.toLower().contains(needle) || (c.notes && c.notes->toLower().contains(needle));
            for (qsizetype i = 0; !hit && i < c.tags.size(); ++i)
                hit = c.tags[i].toLower().contains(needle);
            if (!hit)
                continue;
        }
        kept.append({c.nick.toLower(), &c});
    }
    // Favourites come first, then lower-cased nicks in order: "bob", "Ana" and the favourite "zoe"
    // come out as zoe, Ana, bob. Equal entries keep their stored order.
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
        if (a.second->isFavorite != b.second->isFavorite)
            return a.second->isFavorite;
        return a.first < b.first;
    });
    QList<Contact> out;
    out.reserve(kept.size());
    for (const auto &k : kept)
        out.append(*k.second);
    return out;
}

// ---- the book ------------------------------------------------------------------------

ContactBookNotifier::ContactBookNotifier(Preferences &prefs, QObject *parent) : StateNotifier(ContactBook{}, parent), m_prefs(prefs)
{
}

QCoro::Task<> ContactBookNotifier::load()
{
    ContactBook loading = state();
    loading.isLoading = true;
    setState(loading);
    co_await m_prefs.ensureLoaded();
    // The state is read again after the wait, since the `loading` copy may be out of date by then.
    ContactBook next = state();
    next.isLoading = false;
    if (const auto text = m_prefs.readString(contactsKey)) {
        const StoredJson parsed = parseStoredJson(*text, true);
        if (!parsed.ok) {
            // Kept aside before any write can replace it.
            Log::warn(kTag, QStringLiteral("Libreta ilegible: ") + parsed.error);
            keepUnreadable(m_prefs, contactsKey);
            // Publishing here switches isLoading off on the failure path too, with the contacts
            // left as they were.
            setState(next);
            co_return;
        }
        QList<Contact> contacts;
        QSet<QString> seen;
        bool skipped = false;
        for (const QJsonValue &v : parsed.value.toArray()) {
            QString error;
            if (const auto c = Contact::fromJson(v, &error)) {
                // Stored duplicates that differ only by case shrink to the first one, because the
                // result of appendContact() is not needed here.
                appendContact(contacts, seen, *c);
            } else {
                skipped = true;
                Log::warn(kTag, QStringLiteral("Contacto ilegible omitido: ") + error);
            }
        }
        // The next writeContacts() stores only the contacts read here, so the full text is set
        // aside once if any of them was left out.
        if (skipped)
            keepUnreadable(m_prefs, contactsKey);
        next.contacts = contacts;
    }
    if (const auto text = m_prefs.readString(groupsKey)) {
        const StoredJson parsed = parseStoredJson(*text, true);
        if (parsed.ok) {
            // Entries that are not text are passed over without a log line, and repeated names are
            // added once.
            for (const QJsonValue &v : parsed.value.toArray())
                if (v.isString() && !next.groups.contains(v.toString()))
                    next.groups.append(v.toString());
        } else {
            Log::warn(kTag, QStringLiteral("Grupos ilegibles: ") + parsed.error);
            keepUnreadable(m_prefs, groupsKey);
        }
    }
    setState(next);
}

// Bulk form for load() and importDocument(): the set of folded nicks answers the duplicate test
// without a scan of the list for each contact. The set must cover everything already in `list`,
// which is why an import starts it with foldedNicks(). The first contact with a nick wins.
bool ContactBookNotifier::appendContact(QList<Contact> &list, QSet<QString> &seen, const Contact &contact)
{
    const QString key = contact.nick.toCaseFolded();
    if (seen.contains(key))
        return false;
    seen.insert(key);
    list.append(contact);
    return true;
}

QSet<QString> ContactBookNotifier::foldedNicks(const QList<Contact> &list)
{
    QSet<QString> seen;
    seen.reserve(list.size());
    for (const Contact &c : list)
        seen.insert(c.nick.toCaseFolded());
    return seen;
}

// Single form for addContact(), where one scan costs less than building a set.
bool ContactBookNotifier::appendContact(QList<Contact> &list, const Contact &contact) const
{
    for (const Contact &c : list)
        if (c.nick.compare(contact.nick, Qt::CaseInsensitive) == 0)
            return false;
    list.append(contact);
    return true;
}

void ContactBookNotifier::writeContacts()
{
    QJsonArray list;
    for (const Contact &c : state().contacts)
        list.append(c.toJson());
    m_prefs.setString(contactsKey, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

void ContactBookNotifier::writeGroups()
{
    m_prefs.setString(groupsKey, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(state().groups)).toJson(QJsonDocument::Compact)));
}

// A nick already in the book in any case returns false, with no state change and no write.
bool ContactBookNotifier::addContact(const Contact &contact)
{
    ContactBook next = state();
    if (!appendContact(next.contacts, contact))
        return false;
    setState(next);
    writeContacts();
    return true;
}

// The entry is found by the new contact's own nick and replaced as a whole. The spelling can
// change from "ana" to "Ana", but a contact given a different nick does not reach its old entry.
// Without a match nothing is published or written.
void ContactBookNotifier::updateContact(const Contact &contact)
{
    ContactBook next = state();
    for (Contact &c : next.contacts)
        if (c.nick.compare(contact.nick, Qt::CaseInsensitive) == 0) {
            c = contact;
            setState(next);
            writeContacts();
            return;
        }
}

void ContactBookNotifier::removeContact(const QString &nick)
{
    ContactBook next = state();
    next.contacts.removeIf([&](const Contact &c) { return c.nick.compare(nick, Qt::CaseInsensitive) == 0; });
    setState(next);
    writeContacts();
}

void ContactBookNotifier::toggleFavorite(const QString &nick)
{
    const Contact *c = state().find(nick);
    if (!c)
        return;
    // `c` points into the state that updateContact() is about to replace, so the change is made on
    // a copy.
    Contact changed = *c;
    changed.isFavorite = !changed.isFavorite;
    updateContact(changed);
}

void ContactBookNotifier::addTag(const QString &nick, const QString &tag)
{
    const Contact *c = state().find(nick);
    if (!c || c->tags.contains(tag))
        return;
    Contact changed = *c;
    changed.tags.append(tag);
    updateContact(changed);
}

// Passing none takes the contact out of its group. The name is not added to the list of groups;
// addGroup() does that.
void ContactBookNotifier::setGroup(const QString &nick, const std::optional<QString> &group)
{
    const Contact *c = state().find(nick);
    if (!c)
        return;
    Contact changed = *c;
    changed.group = group;
    updateContact(changed);
}

void ContactBookNotifier::addGroup(const QString &name)
{
    if (state().groups.contains(name))
        return;
    ContactBook next = state();
    next.groups.append(name);
    setState(next);
    writeGroups();
}

// Merges a document into the book without overwriting: contacts whose nick is already there keep
// their data. Reading stops at the first structural error, but a contact that merely has an
// unusable nick is counted and skipped. All changes gather in `next` and are published once, by
// finish().
ContactBookNotifier::ImportResult ContactBookNotifier::importDocument(const QByteArray &bytes)
{
    ImportResult result;
    ContactBook next = state();
    const int groupsBefore = int(next.groups.size());
    const int contactsBefore = int(next.contacts.size());
    auto finish = [&] {
        // Whatever came before an error stays; one write per key.
        setState(next);
        // An import only appends, so an unchanged size means unchanged content and the write can
        // be skipped.
        if (next.contacts.size() != contactsBefore)
            writeContacts();
        if (next.groups.size() != groupsBefore)
            writeGroups();
        return result;
    };
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Naming the type QString matters: decode() returns a lazy result, and the conversion that
    // makes hasError() meaningful happens on this assignment.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        result.error = QStringLiteral("el archivo no es UTF-8 válido");
        return finish();
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError) {
        result.error = err.errorString();
        return finish();
    }
    if (!doc.isObject()) {
        result.error = QStringLiteral("el documento no es un objeto");
        return finish();
    }
    const QJsonObject root = doc.object();
    const QJsonValue contacts = root.value(QStringLiteral("contacts"));
    const QJsonValue groups = root.value(QStringLiteral("groups"));
    // Either key may be missing, in which case toArray() below gives an empty list. A key that is
    // present must hold a list, so even null is refused, before anything has been added.
    if ((!contacts.isUndefined() && !contacts.isArray()) || (!groups.isUndefined() && !groups.isArray())) {
        result.error = QStringLiteral("\"contacts\" y \"groups\" deben ser listas");
        return finish();
    }
    for (const QJsonValue &g : groups.toArray()) {
        if (!g.isString()) {
            result.error = QStringLiteral("un grupo no es un texto");
            return finish();
        }
        if (!next.groups.contains(g.toString()))
            next.groups.append(g.toString());
    }
    // Starts from the nicks already in the book, so one set catches clashes with existing contacts
    // as well as repeats within the document.
    QSet<QString> seen = foldedNicks(next.contacts);
    for (const QJsonValue &v : contacts.toArray()) {
        QString error;
        const auto c = Contact::fromJson(v, &error);
        if (!c) {
            result.error = error;
            return finish();
        }
        if (!isValidContactNick(c->nick.trimmed())) {
            ++result.invalid;
            continue;
        }
        Contact clean = *c;
        clean.nick = c->nick.trimmed();
        appendContact(next.contacts, seen, clean);
        // Counts valid contacts read, not contacts added. With "Ana" in the book, importing "ana",
        // "bob" and "#x" adds only bob, yet gives counted 2 and invalid 1.
        ++result.counted;
    }
    result.ok = true;
    return finish();
}

// Counts are shown only when the document was read to its end. The result above reads "Importados
// 2 contactos (1 no válidos)"; the bracket is left out when nothing was invalid.
QString ContactBookNotifier::importMessage(const ImportResult &r)
{
    if (!r.ok)
        return QStringLiteral("JSON inválido: ") + r.error;
    QString text = QStringLiteral("Importados ") + QString::number(r.counted) + QStringLiteral(" contactos");
    if (r.invalid > 0)
        text += QStringLiteral(" (") + QString::number(r.invalid) + QStringLiteral(" no válidos)");
    return text;
}

// Uses the same contact format as the stored book, and importDocument() reads back its "groups"
// and "contacts". "version" and "exportedAt" are not looked at on import.
QByteArray ContactBookNotifier::exportDocument(const QDateTime &now) const
{
    QJsonArray contacts;
    for (const Contact &c : state().contacts)
        contacts.append(c.toJson());
    QJsonObject root;
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("exportedAt"), contactDateText(now));
    root.insert(QStringLiteral("groups"), QJsonArray::fromStringList(state().groups));
    root.insert(QStringLiteral("contacts"), contacts);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// ---- notes ---------------------------------------------------------------------------

PrivateNotesNotifier::PrivateNotesNotifier(Preferences &prefs, QObject *parent) : StateNotifier({}, parent), m_prefs(prefs)
{
}

QCoro::Task<> PrivateNotesNotifier::load()
{
    co_await m_prefs.ensureLoaded();
    const auto text = m_prefs.readString(notesKey);
    // Nothing stored yet, or an empty text, is not an error: the state stays as it is and nothing
    // is set aside.
    if (!text || text->isEmpty())
        co_return;
    const StoredJson parsed = parseStoredJson(*text, false);
    if (!parsed.ok) {
        Log::warn(kTag, QStringLiteral("Notas ilegibles: ") + parsed.error);
        keepUnreadable(m_prefs, notesKey);
        co_return;
    }
    QHash<QString, QString> notes;
    const QJsonObject o = parsed.value.toObject();
    // Keys are lower-cased to match setNote(). If both "Ana" and "ana" are stored, the object
    // yields its keys in sorted order, so the note under "ana" is the one kept. Values that are
    // not text are converted, for example the number 5 to "5".
    for (auto it = o.begin(); it != o.end(); ++it)
        notes.insert(it.key().toLower(), it.value().isString() ? it.value().toString() : it.value().toVariant().toString());
    setState(notes);
}

// A note of blanks only removes the entry; any other text is kept exactly as given, outer blanks
// included. The whole set is written each time, also when nothing was there to remove.
void PrivateNotesNotifier::setNote(const QString &nick, const QString &text)
{
    QHash<QString, QString> next = state();
    if (text.trimmed().isEmpty())
        next.remove(nick.toLower());
    else
        next.insert(nick.toLower(), text);
    setState(next);
    QJsonObject o;
    for (auto it = next.cbegin(); it != next.cend(); ++it)
        o.insert(it.key(), it.value());
    m_prefs.setString(notesKey, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

ContactBookNotifier &contactBookProvider(AppContainer &container)
{
    return container.provide<ContactBookNotifier>("contactBook", [&container] {
        auto n = std::make_unique<ContactBookNotifier>(preferencesProvider(container));
        // Started but not awaited, so the caller may get a book that is still empty with isLoading
        // set; the contacts arrive later as a state change.
        n->load();
        return n;
    });
}

PrivateNotesNotifier &privateNotesProvider(AppContainer &container)
{
    return container.provide<PrivateNotesNotifier>("privateNotes", [&container] {
        auto n = std::make_unique<PrivateNotesNotifier>(preferencesProvider(container));
        // Not awaited either, and the notes have no loading flag, so an empty set right after
        // creation may just mean that loading has not ended.
        n->load();
        return n;
    });
}
