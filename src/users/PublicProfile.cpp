/*
 * Shows and edits user profiles from two sources: public metadata keys kept on the IRC side and a
 * record in the local database. PublicProfileCard draws the metadata of one nick and redraws when
 * it changes. PersonalProfileCard draws the local record, read-only for others and with a
 * PersonalProfileEditor for the own nick. On save the editor builds one input, turns it into a new
 * record and a list of metadata lines, sends the lines, and hands the record to the card, whose
 * database result decides whether success is announced. Genders travel as the codes M, F and O.
 */
#include "users/PublicProfile.h"

#include "core/ui/Labels.h"
#include "irc/IRCService.h"
#include "settings/NotificationSettingsNotifier.h"
#include "users/NickStyleCache.h"
#include "users/UsersServices.h"
#include "settings/ThemePalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The colour's own alpha is ignored; the argument takes its place in the style sheet text.
QString rgba(Argb c, double alpha)
{
    const QColor q = QColor::fromRgba(c);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(alpha);
}

// name() gives the #rrggbb form, so any transparency of the theme colour is dropped.
QString hex(Argb c)
{
    return QColor::fromRgba(c).name();
}

// A field's name above its box.
TextLook fieldName()
{
    return {.sheet = QStringLiteral("font-weight:bold;")};
}

} // namespace

const QList<PublicProfileField> &publicProfileFields()
{
    // Built once and shared, so the returned reference stays valid. The order here is the order of
    // the rows on the public card, and the keys are the ones personalProfileMetadata writes, apart
    // from farola.status and display-name, which are only shown, and farola.url, which is only
    // cleared.
    static const QList<PublicProfileField> fields = {
        {QStringLiteral("farola.gender"), QStringLiteral("Sexo"), QStringLiteral("👤")},
        {QStringLiteral("farola.age"), QStringLiteral("Edad"), QStringLiteral("🎂")},
        {QStringLiteral("farola.city"), QStringLiteral("Ciudad"), QStringLiteral("🏙")},
        {QStringLiteral("farola.country"), QStringLiteral("País"), QStringLiteral("🌍")},
        {QStringLiteral("farola.about"), QStringLiteral("Sobre mí"), QStringLiteral("ℹ️")},
        {QStringLiteral("farola.status"), QStringLiteral("Estado"), QStringLiteral("🙂")},
        {QStringLiteral("farola.profile"), QStringLiteral("Enlace de perfil"), QStringLiteral("🔗")},
        {QStringLiteral("farola.url"), QStringLiteral("Web"), QStringLiteral("🌐")},
        {QStringLiteral("display-name"), QStringLiteral("Nombre visible"), QStringLiteral("🪪")},
    };
    return fields;
}

// Reduces the symbols and letters in use to one code: " f " and "♀" both give "F", while "x",
// blank text and none give none. Both the setting and the metadata go through here, so later
// comparisons need only the three codes.
std::optional<QString> normalizeGender(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString v = value->trimmed();
    if (v.isEmpty())
        return std::nullopt;
    const QString up = v.toUpper();
    if (v == u"♂" || up == u"M")
        return QStringLiteral("M");
    if (v == u"♀" || up == u"F")
        return QStringLiteral("F");
    if (v == u"⚧" || up == u"O")
        return QStringLiteral("O");
    return std::nullopt;
}

// Gender codes become words and whole numbers get a unit: "25" is shown as "25 años". Text that
// does not fit, such as "veinte" for the age, is shown as it came, since other clients can write
// these keys freely.
QString formatPublicProfileValue(const QString &key, const QString &value)
{
    if (key == u"farola.gender") {
        if (value == u"M" || value == u"F" || value == u"O")
            return genderWord(value);
        return value;
    }
    if (key == u"farola.age") {
        bool ok = false;
        value.toInt(&ok);
        return ok ? value + QStringLiteral(" años") : value;
    }
    return value;
}

QString genderSymbol(const QString &code)
{
    if (code == u"M")
        return QStringLiteral("♂");
    if (code == u"F")
        return QStringLiteral("♀");
    // Any code other than M and F ends here, as it does in genderWord, so free text has to be
    // filtered before the call, the way formatPublicProfileValue does.
    return QStringLiteral("⚧");
}

QString genderWord(const QString &code)
{
    if (code == u"M")
        return QStringLiteral("Masculino");
    if (code == u"F")
        return QStringLiteral("Femenino");
    return QStringLiteral("Otro");
}

LocalUserProfile personalProfileRecord(const LocalUserProfile &record, const PersonalProfileInput &input)
{
    // Stays none when the field is blank or not a whole number, so "25 años" typed in the field
    // gives no age.
    std::optional<int> age;
    bool ok = false;
    const int parsed = input.age.trimmed().toInt(&ok);
    if (ok)
        age = parsed;
    // Blank pieces are dropped and the rest trimmed: "Música, , Cine " becomes "Música" and
    // "Cine". The editor joins the list with ", " again, so a single interest cannot contain a
    // comma.
    QStringList interests;
    for (const QString &piece : input.interests.split(u','))
        if (!piece.trimmed().isEmpty())
            interests.append(piece.trimmed());
    return record.copyWith(std::nullopt, input.gender, age, interests);
}

MetadataLines personalProfileMetadata(const PersonalProfileInput &input, const QHash<QString, QString> &own)
{
    MetadataLines lines;
    auto put = [&](const QString &key, const std::optional<QString> &value) {
        if (value && !value->isEmpty())
            lines.append({key, value});
        else if (own.contains(key))
            lines.append({key, std::nullopt});
    };
    auto trimmedOrNone = [](const QString &t) -> std::optional<QString> {
        const QString v = t.trimmed();
        return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
    };
    put(QStringLiteral("farola.gender"), normalizeGender(input.gender));
    bool ok = false;
    const int age = input.age.trimmed().toInt(&ok);
    // The parsed number is written back, not the typed text, so " 025" is sent as "25".
    put(QStringLiteral("farola.age"), ok ? std::optional<QString>(QString::number(age)) : std::nullopt);
    put(QStringLiteral("farola.city"), trimmedOrNone(input.city));
    put(QStringLiteral("farola.country"), trimmedOrNone(input.country));
    put(QStringLiteral("farola.about"), trimmedOrNone(input.about));
    // A link is written to farola.profile only, but clearing covers farola.url as well:
    // fillFromMetadata falls back to that key, so a value left there would return to the emptied
    // field.
    if (const auto link = trimmedOrNone(input.link)) {
        lines.append({QStringLiteral("farola.profile"), link});
    } else if (own.contains(QStringLiteral("farola.profile")) || own.contains(QStringLiteral("farola.url"))) {
        // A cleared link goes from both keys.
        lines.append({QStringLiteral("farola.profile"), std::nullopt});
        lines.append({QStringLiteral("farola.url"), std::nullopt});
    }
    return lines;
}

QFrame *profileSectionCard(const QString &title, const QList<QWidget *> &rows, const AppTheme &theme, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("profileSectionCard"));
    card->setProperty("title", title);
    // The selectors use the object name to keep the background and border on the card itself; a
    // plain rule would be inherited by every row inside. The text colour reaches labels, check
    // boxes and gender chips only, so other buttons keep their own.
    card->setStyleSheet(QStringLiteral("#profileSectionCard{background:%1;border:1px solid %2;border-radius:12px;}"
                                       " #profileSectionCard QLabel, #profileSectionCard QCheckBox,"
                                       " #profileSectionCard QPushButton#genderChip{color:%3;}")
                            .arg(hex(theme.surface), rgba(theme.primary, 0.2), hex(theme.textPrimary)));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(16, 12, 16, 12);
    auto *t = new QLabel(title, card);
    t->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;color:%1;").arg(hex(theme.textPrimary)));
    col->addWidget(t);
    // Rows are built without a parent by the callers in this code; the card takes ownership here
    // and deletes them with itself.
    for (QWidget *row : rows) {
        row->setParent(card);
        col->addWidget(row);
    }
    return card;
}

QWidget *profileInfoRow(const QString &label, const QString &value, const QString &icon, const AppTheme &theme,
                        QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("profileInfoRow"));
    // The label and value are also kept as properties, so a row can be read without searching its
    // child labels.
    row->setProperty("label", label);
    row->setProperty("value", value);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    auto *i = new QLabel(icon, row);
    i->setStyleSheet(QStringLiteral("font-size:20px;color:%1;").arg(hex(theme.primary)));
    i->setFixedWidth(28);
    h->addWidget(i, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *l = new QLabel(label, row);
    l->setStyleSheet(QStringLiteral("font-size:12px;color:%1;").arg(hex(theme.textSecondary)));
    auto *v = new QLabel(value, row);
    // The value can be text written by another user. As plain text, tags in it appear as typed
    // instead of being rendered.
    v->setTextFormat(Qt::PlainText);
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->setStyleSheet(QStringLiteral("font-size:14px;color:%1;").arg(hex(theme.textPrimary)));
    texts->addWidget(l);
    texts->addWidget(v);
    h->addLayout(texts, 1);
    return row;
}

std::optional<QString> genderMarkCode(const QString &nick, const QString &ownNick, const QString &ownSetting,
                                      NickStyleCache *cache)
{
    // The own nick is answered from the setting, whatever the cache holds, so a change shows
    // without waiting for a published style. An empty own nick matches nobody, and other nicks are
    // looked up in lower case.
    if (!ownNick.isEmpty() && nick.compare(ownNick, Qt::CaseInsensitive) == 0)
        return normalizeGender(ownSetting);
    if (!cache)
        return std::nullopt;
    const auto style = cache->styleOf(nick.toLower());
    return style ? normalizeGender(style->gender) : std::nullopt;
}

QLabel *genderMark(const std::optional<QString> &code, QWidget *parent)
{
    // Without a code there is no mark, so callers have to handle a null result before adding it to
    // a layout.
    if (!code)
        return nullptr;
    const QColor c = *code == u"M" ? QColor(0xFF4FC3F7) : *code == u"F" ? QColor(0xFFF06292) : QColor(0xFFBA68C8);
    auto *mark = new QLabel(genderSymbol(*code), parent);
    mark->setObjectName(QStringLiteral("genderMark"));
    // Each arg() replaces every occurrence of its marker, so one set of red, green and blue serves
    // both the faint background and the stronger border.
    mark->setStyleSheet(QStringLiteral("QLabel{font-size:13px;color:%1;background:rgba(%2,%3,%4,0.25);border:1.2px solid rgba(%2,%3,%4,0.7);"
                                       "border-radius:10px;padding:2px 5px;margin-left:4px;}")
                            .arg(c.name()).arg(c.red()).arg(c.green()).arg(c.blue()));
    return mark;
}

void ProfileSettings::setGender(AppContainer &container, const QString &symbol)
{
    // Only the gender is set in the change. The setting is updated before the style is published,
    // so that the publishing step runs with the new value already in place.
    NotificationSettings::Changes changes;
    changes.gender = symbol;
    notificationSettingsProvider(container).update(changes);
    nickStyleCacheProvider(container).publishOwnNickStyle();
}

// ---- public card -------------------------------------------------------------------------

PublicProfileCard::PublicProfileCard(IRCService &irc, MetadataNotifier &metadata, const QString &nick,
                                     const AppTheme &theme, QWidget *parent)
    : QWidget(parent), m_irc(irc), m_metadata(metadata), m_nick(nick), m_theme(theme)
{
    setObjectName(QStringLiteral("publicProfileCard"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The signal is not tied to a nick, so a change for anyone rebuilds the card. The direct call
    // afterwards draws the data that is already known.
    connect(&metadata, &NotifierBase::changed, this, &PublicProfileCard::rebuild);
    rebuild();
}

void PublicProfileCard::rebuild()
{
    // takeAt() hands the item over, and deleting a layout item does not delete its widget, so the
    // widget goes first. Without this each change would add another card below the old one.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_rows.clear();
    // Support is asked again on each rebuild. The card hides itself here and when no row is left,
    // and the show() at the end brings it back once data arrives.
    if (!m_irc.supportsMetadata()) {
        hide();
        return;
    }
    // State is keyed by lower-case nick. An unknown nick gives an empty entry, so every field
    // below is skipped and the card hides.
    const auto entry = m_metadata.state().value(m_nick.toLower());
    QList<QWidget *> rows;
    for (const PublicProfileField &f : publicProfileFields()) {
        const QString value = entry.value(f.key).trimmed();
        if (value.isEmpty())
            continue;
        const QString text = formatPublicProfileValue(f.key, value);
        if (text.isEmpty())
            continue;
        // m_rows keeps the same rows as text, in step with the widgets; both lists get an entry
        // for each shown field.
        m_rows.append(f.label + QStringLiteral(": ") + text);
        rows.append(profileInfoRow(f.label, text, f.icon, m_theme, nullptr));
    }
    if (rows.isEmpty()) {
        hide();
        return;
    }
    m_layout->addWidget(profileSectionCard(QStringLiteral("Ficha"), rows, m_theme, this));
    show();
}

// ---- chips ----------------------------------------------------------------------------

QPushButton *GenderChoiceChip(const QString &label, bool selected, std::function<void(bool)> onSelected, QWidget *parent)
{
    auto *chip = new QPushButton(label, parent);
    chip->setObjectName(QStringLiteral("genderChip"));
    chip->setCheckable(true);
    chip->setChecked(selected);
    // A first look from the first built-in theme; PersonalProfileEditor::setTheme replaces it with
    // the theme in use.
    styleGenderChoiceChip(chip, builtInThemes().first());
    // clicked is sent for a user's click and not for setChecked(), so updateChips can set the
    // state without calling the handler again. The handler is called without a test and must not
    // be empty.
    QObject::connect(chip, &QPushButton::clicked, chip, [onSelected](bool on) { onSelected(on); });
    return chip;
}

void styleGenderChoiceChip(QPushButton *chip, const AppTheme &theme)
{
    // The rules match the object name set in GenderChoiceChip; a button with another name would
    // get no style from them.
    chip->setStyleSheet(QStringLiteral("QPushButton#genderChip{border:1px solid transparent;border-radius:14px;padding:6px 14px;background:%1;color:%2;}"
                                       "QPushButton#genderChip:checked{font-weight:bold;background:%3;}")
                            .arg(rgba(theme.textSecondary, 0.15), hex(theme.textPrimary), rgba(theme.primary, 0.3)));
}

QPushButton *GenderOptionChip(const QString &icon, const QString &label, bool selected, std::function<void()> onTap,
                              const AppTheme &theme, QWidget *parent)
{
    auto *chip = new QPushButton(icon + QStringLiteral("  ") + label, parent);
    // The selected look is fixed when the chip is built. It is not checkable, so a new choice
    // needs a new chip or another style sheet.
    chip->setStyleSheet(selected ? QStringLiteral("QPushButton{border:2px solid %1;border-radius:20px;padding:8px 14px;"
                                                  "background:%2;color:%1;font-weight:bold;}")
                                       .arg(hex(theme.primary), rgba(theme.primary, 0.2))
                                 : QStringLiteral("QPushButton{border:1px solid %1;border-radius:20px;padding:8px 14px;"
                                                  "background:transparent;color:%2;}")
                                       .arg(rgba(theme.textSecondary, 0.4), hex(theme.textSecondary)));
    QObject::connect(chip, &QPushButton::clicked, chip, [onTap] {
        if (onTap)
            onTap();
    });
    return chip;
}

// ---- editor ---------------------------------------------------------------------------

PersonalProfileEditor::PersonalProfileEditor(IRCService &irc, MetadataNotifier &metadata, LocalUserProfile profile,
                                             ChangeHandler onChanged,
                                             std::function<void(const QString &, int)> snack, QWidget *parent)
    : QWidget(parent), m_irc(irc), m_metadata(metadata), m_profile(std::move(profile)), m_onChanged(std::move(onChanged)),
      m_snack(std::move(snack))
{
    setObjectName(QStringLiteral("personalProfileEditor"));
    // Looks up m_profile.nick, so it relies on the profile having been moved into the member by
    // the initialiser list.
    const auto entry = ownEntry();
    // Gender and age from the record, else from the own public keys.
    m_gender = m_profile.gender ? m_profile.gender : normalizeGender(entry.value(QStringLiteral("farola.gender")));
    QString ageText = m_profile.age ? QString::number(*m_profile.age) : QString();
    if (ageText.isEmpty()) {
        // The public age is used only if it is a whole number; other text leaves the field blank
        // with its placeholder.
        bool ok = false;
        const int a = entry.value(QStringLiteral("farola.age")).trimmed().toInt(&ok);
        if (ok)
            ageText = QString::number(a);
    }
    // Asked once: it decides whether the public fields are built, and save() uses the same answer
    // to decide whether metadata is sent. Support that appears later does not change an open
    // editor.
    m_metadataSupported = irc.supportsMetadata();

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(textLabel(QStringLiteral("Sexo"), this, fieldName()));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (const QString &code : {QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("O")}) {
        // A click on the chosen chip unchecks it and arrives with `on` false, which clears the
        // gender. The chips are in no exclusive group, so setGender goes on to updateChips to
        // uncheck the others.
        auto *chip = GenderChoiceChip(genderWord(code), m_gender == code, [this, code](bool on) {
            setGender(on ? std::optional<QString>(code) : std::nullopt);
        }, this);
        // updateChips compares this property with m_gender, which keeps the check independent of
        // the word on the button.
        chip->setProperty("code", code);
        m_chips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    col->addLayout(chips);
    col->addWidget(textLabel(QStringLiteral("Edad"), this, fieldName()));
    m_age = new QLineEdit(ageText, this);
    m_age->setPlaceholderText(QStringLiteral("Ej: 25"));
    col->addWidget(m_age);
    col->addWidget(textLabel(QStringLiteral("Intereses"), this, fieldName()));
    m_interests = new QPlainTextEdit(m_profile.interests.join(QStringLiteral(", ")), this);
    m_interests->setPlaceholderText(QStringLiteral("Ej: Música, Deportes, Tecnología (separados por comas)"));
    m_interests->setFixedHeight(72);
    col->addWidget(m_interests);
    if (m_metadataSupported) {
        col->addSpacing(8);
        col->addWidget(textLabel(QStringLiteral("Ficha pública (se guarda en el IRC)"), this, fieldName()));
        auto *note = new QLabel(QStringLiteral("Estos datos los ven todos con /whois o al abrir tu perfil."), this);
        note->setStyleSheet(QStringLiteral("font-size:11px;color:grey;"));
        col->addWidget(note);
        auto *pair = new QHBoxLayout;
        pair->setSpacing(12);
        auto *left = new QVBoxLayout;
        left->addWidget(textLabel(QStringLiteral("Ciudad"), this, fieldName()));
        m_city = new QLineEdit(this);
        m_city->setPlaceholderText(QStringLiteral("Ej: A Coruña"));
        left->addWidget(m_city);
        auto *right = new QVBoxLayout;
        right->addWidget(textLabel(QStringLiteral("País"), this, fieldName()));
        m_country = new QLineEdit(this);
        m_country->setPlaceholderText(QStringLiteral("Ej: España"));
        right->addWidget(m_country);
        pair->addLayout(left, 1);
        pair->addLayout(right, 1);
        col->addLayout(pair);
        col->addWidget(textLabel(QStringLiteral("Sobre mí"), this, fieldName()));
        m_about = new QPlainTextEdit(this);
        m_about->setPlaceholderText(QStringLiteral("Cuéntale algo a los demás (aparece en tu ficha)"));
        m_about->setFixedHeight(72);
        col->addWidget(m_about);
        col->addWidget(textLabel(QStringLiteral("Enlace de perfil"), this, fieldName()));
        m_link = new QLineEdit(this);
        m_link->setPlaceholderText(QStringLiteral("Ej: https://www.ejemplo.es/mi-pagina"));
        col->addWidget(m_link);
        // Filled at once with what is known and again on each change, because the own metadata may
        // arrive after the editor has opened.
        fillFromMetadata();
        connect(&metadata, &NotifierBase::changed, this, &PersonalProfileEditor::fillFromMetadata);
    }
    auto *save = new QPushButton(QStringLiteral("💾 Guardar Perfil"), this);
    save->setObjectName(QStringLiteral("saveProfile"));
    QFont f = save->font();
    f.setBold(true);
    save->setFont(f);
    connect(save, &QPushButton::clicked, this, &PersonalProfileEditor::save);
    col->addSpacing(8);
    col->addWidget(save);
}

QHash<QString, QString> PersonalProfileEditor::ownEntry() const
{
    return m_metadata.state().value(m_profile.nick.toLower());
}

void PersonalProfileEditor::setTheme(const AppTheme &theme)
{
    for (QPushButton *chip : m_chips)
        styleGenderChoiceChip(chip, theme);
}

void PersonalProfileEditor::setGender(const std::optional<QString> &code)
{
    m_gender = code;
    updateChips();
}

void PersonalProfileEditor::updateChips()
{
    // Without a gender the left side is false for each chip, so all are unchecked and the optional
    // is never read empty.
    for (QPushButton *chip : m_chips)
        chip->setChecked(m_gender && chip->property("code").toString() == *m_gender);
}

void PersonalProfileEditor::fillFromMetadata()
{
    // m_city stands for the whole public group: the city, country, about and link fields are built
    // together or not at all. save() relies on the same test.
    if (!m_city)
        return;
    const auto entry = ownEntry();
    // Only a blank field is filled, so metadata arriving while the user types does not replace the
    // text. If "Vigo" is in the field and "Lugo" arrives, "Vigo" stays.
    auto fillLine = [](QLineEdit *field, const QString &value) {
        if (!value.trimmed().isEmpty() && field->text().trimmed().isEmpty())
            field->setText(value.trimmed());
    };
    fillLine(m_city, entry.value(QStringLiteral("farola.city")));
    fillLine(m_country, entry.value(QStringLiteral("farola.country")));
    const QString about = entry.value(QStringLiteral("farola.about")).trimmed();
    if (!about.isEmpty() && m_about->toPlainText().trimmed().isEmpty())
        m_about->setPlainText(about);
    const QString profile = entry.value(QStringLiteral("farola.profile"));
    // The older value under farola.url is shown only when farola.profile is blank, and saving then
    // writes it under farola.profile.
    fillLine(m_link, profile.trimmed().isEmpty() ? entry.value(QStringLiteral("farola.url")) : profile);
}

void PersonalProfileEditor::save()
{
    PersonalProfileInput input;
    input.gender = m_gender;
    input.age = m_age->text();
    input.interests = m_interests->toPlainText();
    if (m_city) {
        input.city = m_city->text();
        input.country = m_country->text();
        input.about = m_about->toPlainText();
        input.link = m_link->text();
    }
    const LocalUserProfile updated = personalProfileRecord(m_profile, input);
    // The list is computed once, from the own entry as it is before the first line goes out, so
    // changes caused by sending do not alter the lines still to come.
    if (m_metadataSupported)
        for (const auto &[key, value] : personalProfileMetadata(input, ownEntry()))
            m_irc.setOwnMetadata(key, value);
    // The new record becomes the base at once, before the handler has reported, so a second save
    // builds on the latest input.
    m_profile = updated;
    // The returned task is dropped on purpose of nothing waiting for it: a QCoro task starts at
    // the call and runs on by itself, with its own copy of the record.
    keep(updated);
}

QCoro::Task<> PersonalProfileEditor::keep(LocalUserProfile updated)
{
    QPointer<PersonalProfileEditor> self(this);
    // Without a handler the save counts as kept. With one, the message waits for its answer, and
    // the editor may have been closed by then, so `self` is tested before m_snack is read.
    const bool kept = !m_onChanged || co_await m_onChanged(updated);
    if (self && kept && m_snack)
        m_snack(QStringLiteral("Perfil guardado correctamente"), 2000);
}

// ---- personal card ------------------------------------------------------------------------

PersonalProfileCard::PersonalProfileCard(IRCService &irc, MetadataNotifier &metadata, LocalProfileDatabase &database,
                                         const QString &nick, bool own, const AppTheme &theme, Actions actions,
                                         QWidget *parent)
    : QWidget(parent), m_database(database), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("personalProfileCard"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    std::optional<LocalUserProfile> record = database.lookup(nick);
    if (!own) {
        // A record with none of the three values would give an empty frame, so the card hides and
        // adds nothing to its layout. The record is read once, here; later database changes do not
        // reach an open card.
        if (!record || (!record->gender && !record->age && record->interests.isEmpty())) {
            hide();
            return;
        }
        QList<QWidget *> rows;
        if (record->gender) {
            m_rows.append(QStringLiteral("Sexo: ") + genderWord(*record->gender));
            rows.append(profileInfoRow(QStringLiteral("Sexo"), genderWord(*record->gender), QStringLiteral("👤"), theme, nullptr));
        }
        if (record->age) {
            const QString a = QString::number(*record->age) + QStringLiteral(" años");
            m_rows.append(QStringLiteral("Edad: ") + a);
            rows.append(profileInfoRow(QStringLiteral("Edad"), a, QStringLiteral("🎂"), theme, nullptr));
        }
        if (!record->interests.isEmpty()) {
            const QString i = record->interests.join(QStringLiteral(", "));
            m_rows.append(QStringLiteral("Intereses: ") + i);
            rows.append(profileInfoRow(QStringLiteral("Intereses"), i, QStringLiteral("❤️"), theme, nullptr));
        }
        col->addWidget(profileSectionCard(QStringLiteral("Perfil Personal"), rows, theme, this));
        return;
    }
    if (!record) {
        // The own nick gets a record on first sight, so the editor has one to start from. The
        // write is not waited for; the editor works on the copy in `record`.
        record = LocalUserProfile::create(nick, LocalProfileRole::user, QDateTime::currentDateTime());
        database.save(*record);
    }
    // Has no parent yet: profileSectionCard takes it as its single row and owns it from then on,
    // together with the editor and the buttons.
    auto *body = new QWidget;
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    // The handler returns the card's task, so the editor's success message appears only if
    // onPersonalProfileSaved ends with true. Capturing `this` fits because the editor is a
    // descendant of the card.
    m_editor = new PersonalProfileEditor(irc, metadata, *record, [this](const LocalUserProfile &r) { return onPersonalProfileSaved(r); },
                                         m_actions.snack, body);
    m_editor->setTheme(theme);
    b->addWidget(m_editor);
    b->addSpacing(16);
    auto *generate = new QPushButton(QStringLiteral("✨ Generar Avatar SVG"), body);
    // The action is looked up at the click, not when the button is built, and an empty one makes
    // the button do nothing.
    connect(generate, &QPushButton::clicked, this, [this] {
        if (m_actions.openAvatarGenerator)
            m_actions.openAvatarGenerator();
    });
    b->addWidget(generate);
    b->addSpacing(8);
    auto *remove = new QPushButton(QStringLiteral("➖ Quitar Avatar"), body);
    // Outlined: red on the surface in every state, never on the filled buttons' main colour.
    remove->setStyleSheet(QStringLiteral("QPushButton{color:#F44336;background:transparent;border:1px solid #F44336;"
                                         "border-radius:6px;padding:6px;}"));
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_actions.removeAvatar)
            m_actions.removeAvatar();
    });
    b->addWidget(remove);
    col->addWidget(profileSectionCard(QStringLiteral("Perfil Personal"), {body}, theme, this));
}

QCoro::Task<bool> PersonalProfileCard::onPersonalProfileSaved(LocalUserProfile record)
{
    QPointer<PersonalProfileCard> self(this);
    // The card can be closed while the write runs, so m_actions and m_database are touched only
    // after the `self` test. False then keeps the editor from announcing anything.
    const bool written = co_await m_database.save(record);
    if (!self)
        co_return false;
    if (!written) {
        // The reason is read right after the failed write, before another save could replace the
        // last error.
        if (m_actions.snack)
            m_actions.snack(QStringLiteral("No se pudo guardar el perfil: ") + m_database.lastError(), 4000);
        co_return false;
    }
    // `saved` is called only after the database has accepted the record, and before the message,
    // so its listener has the new values when the user reads it.
    if (m_actions.saved)
        m_actions.saved(record);
    if (m_actions.snack)
        m_actions.snack(QStringLiteral("Perfil actualizado"), 4000);
    co_return true;
}
