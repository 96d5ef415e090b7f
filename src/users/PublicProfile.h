#pragma once

#include "users/LocalProfile.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class AppContainer;
class IRCService;
class LocalProfileDatabase;
class MetadataNotifier;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
struct AppTheme;

struct PublicProfileField {
    QString key;
    QString label;
    QString icon;
};
// The card's rows, in order.
const QList<PublicProfileField> &publicProfileFields();

std::optional<QString> normalizeGender(const std::optional<QString> &value);
QString formatPublicProfileValue(const QString &key, const QString &value);
// "M" gives "♂", "F" "♀", anything else "⚧".
QString genderSymbol(const QString &code);
// "Masculino", "Femenino", "Otro".
QString genderWord(const QString &code);

// What "Guardar Perfil" typed.
struct PersonalProfileInput {
    std::optional<QString> gender;
    QString age;
    QString interests;
    QString city;
    QString country;
    QString about;
    QString link;
};
using MetadataLines = QList<QPair<QString, std::optional<QString>>>;
// The updated record and the METADATA changes, in order. A removal goes out
// only for a key the own metadata entry holds, so a save made before the
// metadata came removes nothing.
LocalUserProfile personalProfileRecord(const LocalUserProfile &record, const PersonalProfileInput &input);
MetadataLines personalProfileMetadata(const PersonalProfileInput &input, const QHash<QString, QString> &ownMetadata);

// Titled card and icon-label-value row of the profile screens.
QFrame *profileSectionCard(const QString &title, const QList<QWidget *> &rows, const AppTheme &theme, QWidget *parent);
QWidget *profileInfoRow(const QString &label, const QString &value, const QString &icon, const AppTheme &theme,
                        QWidget *parent);

// "Ficha": the nick's public keys as plain-text rows; empty (hidden) without
// metadata support or values. Rebuilds on every metadata change.
class PublicProfileCard final : public QWidget
{
    Q_OBJECT
public:
    PublicProfileCard(IRCService &irc, MetadataNotifier &metadata, const QString &nick, const AppTheme &theme,
                      QWidget *parent = nullptr);
    // "label: value" of the rows shown.
    QStringList rowTexts() const { return m_rows; }

private:
    void rebuild();
    IRCService &m_irc;
    MetadataNotifier &m_metadata;
    QString m_nick;
    const AppTheme &m_theme;
    QVBoxLayout *m_layout;
    QStringList m_rows;
};

// Gender, age, interests and the public keys of the own nick.
class PersonalProfileEditor final : public QWidget
{
    Q_OBJECT
public:
    // `onChanged` answers (once written) whether the record was kept.
    using ChangeHandler = std::function<QCoro::Task<bool>(const LocalUserProfile &)>;
    PersonalProfileEditor(IRCService &irc, MetadataNotifier &metadata, LocalUserProfile profile, ChangeHandler onChanged,
                          std::function<void(const QString &, int)> snack, QWidget *parent = nullptr);

    std::optional<QString> gender() const { return m_gender; }
    void setGender(const std::optional<QString> &code);
    QLineEdit *ageField() const { return m_age; }
    QPlainTextEdit *interestsField() const { return m_interests; }
    QLineEdit *cityField() const { return m_city; }
    QLineEdit *countryField() const { return m_country; }
    QPlainTextEdit *aboutField() const { return m_about; }
    QLineEdit *linkField() const { return m_link; }
    bool metadataSupported() const { return m_metadataSupported; }
    QList<QPushButton *> genderChips() const { return m_chips; }
    // The chips in the screen's theme colours.
    void setTheme(const AppTheme &theme);
    // Never over a field that already holds text.
    void fillFromMetadata();
    void save();

private:
    QHash<QString, QString> ownEntry() const;
    void updateChips();
    IRCService &m_irc;
    MetadataNotifier &m_metadata;
    LocalUserProfile m_profile;
    QCoro::Task<> keep(LocalUserProfile updated);
    ChangeHandler m_onChanged;
    std::function<void(const QString &, int)> m_snack;
    std::optional<QString> m_gender;
    bool m_metadataSupported = false;
    QList<QPushButton *> m_chips;
    QLineEdit *m_age;
    QPlainTextEdit *m_interests;
    QLineEdit *m_city = nullptr;
    QLineEdit *m_country = nullptr;
    QPlainTextEdit *m_about = nullptr;
    QLineEdit *m_link = nullptr;
};

class NickStyleCache;
// The code of a user-list row's gender badge: the own setting for the own
// nick, else the nick's published style.
std::optional<QString> genderMarkCode(const QString &nick, const QString &ownNick, const QString &ownSetting,
                                      NickStyleCache *cache);
// The badge itself, or null for no mark.
QLabel *genderMark(const std::optional<QString> &code, QWidget *parent);

namespace ProfileSettings {
// Stores the gender symbol in the settings and republishes the own nick style.
void setGender(AppContainer &container, const QString &symbol);
} // namespace ProfileSettings

// A label-only choice chip of the editor: bold and filled with the primary
// colour at 30 % when selected, no border.
QPushButton *GenderChoiceChip(const QString &label, bool selected, std::function<void(bool)> onSelected, QWidget *parent);
void styleGenderChoiceChip(QPushButton *chip, const AppTheme &theme);
// The login form's chip: icon and label.
QPushButton *GenderOptionChip(const QString &icon, const QString &label, bool selected, std::function<void()> onTap,
                              const AppTheme &theme, QWidget *parent);

// "Perfil Personal": read-only rows for another nick (hidden without data),
// the editor and the avatar buttons for the own one.
class PersonalProfileCard final : public QWidget
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openAvatarGenerator;
        std::function<void()> removeAvatar;
        std::function<void(const QString &, int)> snack;
        // The own record was stored ("Perfil actualizado"), with its gender.
        std::function<void(const LocalUserProfile &)> saved;
    };
    PersonalProfileCard(IRCService &irc, MetadataNotifier &metadata, LocalProfileDatabase &database, const QString &nick,
                        bool own, const AppTheme &theme, Actions actions, QWidget *parent = nullptr);
    PersonalProfileEditor *editor() const { return m_editor; }
    QStringList rowTexts() const { return m_rows; }
    QCoro::Task<bool> onPersonalProfileSaved(LocalUserProfile record);

private:
    LocalProfileDatabase &m_database;
    Actions m_actions;
    PersonalProfileEditor *m_editor = nullptr;
    QStringList m_rows;
};
