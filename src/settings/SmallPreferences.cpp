/*
 * Holds the small user settings, each a notifier that starts from a default, loads its stored
 * value and publishes changes. What varies between them is the reader and writer handed to the
 * shared base class, plus the checks made before a new value is published. Two of them also pass
 * their value to the IRC session, both after loading and after a change. Constructors call
 * startLoad() from their body, when their own members are ready.
 */
#include "settings/SmallPreferences.h"

#include "core/AppContainer.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace K = SmallPreferenceKeys;

namespace {

// Key and fallback are captured by value, because the notifier keeps the reader long after this
// call has returned.
PreferenceValueNotifier<bool>::Reader boolReader(const QString &key, bool fallback)
{
    return [key, fallback](Preferences &p) { return p.getBool(key, fallback); };
}

PreferenceValueNotifier<bool>::Writer boolWriter(const QString &key)
{
    return [key](Preferences &p, const bool &v) { p.setBool(key, v); };
}

// Treats "" as no text at all. Text made only of spaces is not trimmed and counts as text.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

SimpleModeNotifier::SimpleModeNotifier(Preferences &prefs, QObject *parent)
    : PreferenceValueNotifier<bool>(prefs, false, boolReader(K::simpleMode, false), boolWriter(K::simpleMode), parent)
{
    startLoad();
}

void SimpleModeNotifier::toggle() { publishAndWrite(!state()); }

// Only logs; the mode already published is not taken back here.
void SimpleModeNotifier::onWriteFailed()
{
    Log::error(QStringLiteral("Preferences"),
               QStringLiteral("No se pudo guardar el modo simple: las preferencias no están disponibles."));
}

// Reads the GTK settings files, and the first one that contains the key decides. If gtk-4.0 says
// true, the answer is false even when gtk-3.0 says otherwise.
bool platformDisablesAnimations()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty variable counts as unset, as the XDG rules ask.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    for (const char *dir : {"gtk-4.0", "gtk-3.0"}) {
        const QString path = base + QLatin1Char('/') + QLatin1String(dir) + QStringLiteral("/settings.ini");
        if (!QFileInfo::exists(path))
            continue;
        QSettings ini(path, QSettings::IniFormat);
        const QVariant v = ini.value(QStringLiteral("Settings/gtk-enable-animations"));
        // A file without the key decides nothing, so the next one is tried.
        if (!v.isValid())
            continue;
        const QString text = v.toString().trimmed().toLower();
        // "False" and "0" mean animations are disabled; other text, such as "1", leaves them on.
        return text == QLatin1String("false") || text == QLatin1String("0");
    }
    return false;
}

// The platform's flag is both the state before loading and the fallback when nothing is stored, so
// a stored choice wins over the desktop setting.
ReduceMotionNotifier::ReduceMotionNotifier(Preferences &prefs, bool platformFlag, QObject *parent)
    : PreferenceValueNotifier<bool>(prefs, platformFlag, boolReader(K::reduceMotion, platformFlag),
                                    boolWriter(K::reduceMotion), parent)
{
    startLoad();
}

void ReduceMotionNotifier::set(bool on) { publishAndWrite(on); }

TextScaleLevelNotifier::TextScaleLevelNotifier(Preferences &prefs, QObject *parent)
    : PreferenceValueNotifier<int>(
          prefs, kDefaultLevel,
          // A stored level out of range is brought into it: it indexes the
          // scale factors and the stepper's labels.
          [](Preferences &p) { return std::clamp(p.getInt(K::chatFontSize, kDefaultLevel), kMinLevel, kMaxLevel); },
          [](Preferences &p, const int &v) { p.setInt(K::chatFontSize, v); }, parent)
{
    startLoad();
}

void TextScaleLevelNotifier::set(int level)
{
    // A level out of range is ignored here, whereas one read from the store is clamped.
    if (level < kMinLevel || level > kMaxLevel)
        return;
    publishAndWrite(level);
}

double textScaleFactor(int level)
{
    static constexpr double kFactors[] = {0.85, 1.0, 1.15, 1.3};
    // The limits must stay within 0 to 3, the indexes of the four factors; index 2, for example,
    // gives 1.15.
    return kFactors[std::clamp(level, TextScaleLevelNotifier::kMinLevel, TextScaleLevelNotifier::kMaxLevel)];
}

QuickRepliesNotifier::QuickRepliesNotifier(Preferences &prefs, QObject *parent)
    : PreferenceValueNotifier<QStringList>(
          prefs, {}, [](Preferences &p) { return p.getStringList(K::quickReplies); },
          [](Preferences &p, const QStringList &v) { p.setStringList(K::quickReplies, v); }, parent)
{
    startLoad();
}

// The phrase is stored trimmed and a blank one is dropped. Duplicates are kept, which is why
// removal goes by index and not by text.
void QuickRepliesNotifier::add(const QString &text)
{
    const QString phrase = text.trimmed();
    if (phrase.isEmpty())
        return;
    QStringList next = state();
    next.append(phrase);
    publishAndWrite(std::move(next));
}

void QuickRepliesNotifier::removeAt(int index)
{
    if (index < 0 || index >= state().size())
        return;
    // The change is made on a copy and published as a whole list, so the current state is never
    // seen half edited.
    QStringList next = state();
    next.removeAt(index);
    publishAndWrite(std::move(next));
}

DefaultAwayMessageNotifier::DefaultAwayMessageNotifier(Preferences &prefs, SessionSettingsSink &session,
                                                       QObject *parent)
    : PreferenceValueNotifier<std::optional<QString>>(
          prefs, std::nullopt, [](Preferences &p) { return nonEmpty(p.readString(K::defaultAwayMessage)); },
          [](Preferences &p, const std::optional<QString> &v) {
              // Clearing the text removes the key instead of storing "", so the next load finds
              // none.
              if (v && !v->isEmpty())
                  p.setString(K::defaultAwayMessage, *v);
              else
                  p.remove(K::defaultAwayMessage);
          },
          parent)
    , m_session(session)
{
    // onLoaded uses m_session, which is initialised after the base class, so the load may start
    // only here.
    startLoad();
}

void DefaultAwayMessageNotifier::set(const std::optional<QString> &text)
{
    const std::optional<QString> value = nonEmpty(text);
    publishAndWrite(value);
    // onLoaded covers only values read from the store, so a new text must be handed to the session
    // here. It gets the same cleaned value that was published.
    m_session.setStoredAwayText(value);
}

void DefaultAwayMessageNotifier::onLoaded(const std::optional<QString> &value) { m_session.setStoredAwayText(value); }

UseNoticeForPrivateNotifier::UseNoticeForPrivateNotifier(Preferences &prefs, QObject *parent)
    : PreferenceValueNotifier<bool>(prefs, false, boolReader(K::useNoticeForPrivate, false),
                                    boolWriter(K::useNoticeForPrivate), parent)
{
    startLoad();
}

void UseNoticeForPrivateNotifier::setUseNoticeForPrivate(bool on) { publishAndWrite(on); }

void UseNoticeForPrivateNotifier::toggleUseNoticeForPrivate() { setUseNoticeForPrivate(!state()); }

// The stored number is corrected while it is read. A 10 without the migration mark becomes 0 and
// sets the mark; a 10 found later is then kept. Other values, such as 5, are returned as they are
// and do not set the mark. The writer stores nothing.
SendDelayNotifier::SendDelayNotifier(Preferences &prefs, QObject *parent)
    : PreferenceValueNotifier<int>(
          prefs, 0,
          [](Preferences &p) {
              const int seconds = p.getInt(K::sendDelaySeconds, 0);
              // Older builds defaulted to 10 s; reset that once, and only once.
              if (seconds == 10 && !p.getBool(K::sendDelayMigrated, false)) {
                  p.setInt(K::sendDelaySeconds, 0);
                  p.setBool(K::sendDelayMigrated, true);
                  return 0;
              }
              return seconds;
          },
          [](Preferences &, const int &) {}, parent)
{
    startLoad();
}

IgnoreAllPrivatesNotifier::IgnoreAllPrivatesNotifier(Preferences &prefs, SessionSettingsSink &session,
                                                     QObject *parent)
    : PreferenceValueNotifier<bool>(prefs, false, boolReader(K::ignoreAllPrivates, false),
                                    boolWriter(K::ignoreAllPrivates), parent)
    , m_session(session)
{
    startLoad();
}

void IgnoreAllPrivatesNotifier::toggle()
{
    publishAndWrite(!state());
    // Read after publishing, so the session gets the new value; with the two lines swapped it
    // would get the old one.
    m_session.setIgnoreAllPrivates(state());
}

void IgnoreAllPrivatesNotifier::onLoaded(const bool &value) { m_session.setIgnoreAllPrivates(value); }

namespace {

// The notifier under `key`, made on first read over the preference store.
template <class Notifier>
Notifier &providedOverPreferences(AppContainer &container, const char *key)
{
    return container.provide<Notifier>(
        key, [&container] { return std::make_unique<Notifier>(preferencesProvider(container)); });
}

} // namespace

SimpleModeNotifier &simpleModeProvider(AppContainer &container)
{
    return providedOverPreferences<SimpleModeNotifier>(container, "simpleMode");
}

ReduceMotionNotifier &reduceMotionProvider(AppContainer &container)
{
    return container.provide<ReduceMotionNotifier>("reduceMotion", [&container] {
        // The desktop setting is read once, when the notifier is made, so later edits to the GTK
        // files do not reach it.
        return std::make_unique<ReduceMotionNotifier>(preferencesProvider(container), platformDisablesAnimations());
    });
}

TextScaleLevelNotifier &textScaleLevelProvider(AppContainer &container)
{
    return providedOverPreferences<TextScaleLevelNotifier>(container, "textScaleLevel");
}

QuickRepliesNotifier &quickRepliesProvider(AppContainer &container)
{
    return providedOverPreferences<QuickRepliesNotifier>(container, "quickReplies");
}


UseNoticeForPrivateNotifier &useNoticeForPrivateProvider(AppContainer &container)
{
    return providedOverPreferences<UseNoticeForPrivateNotifier>(container, "useNoticeForPrivate");
}

SendDelayNotifier &sendDelayProvider(AppContainer &container)
{
    return providedOverPreferences<SendDelayNotifier>(container, "sendDelay");
}


// Without a container the answer is false, meaning motion is not reduced. Otherwise it is the
// notifier's present state, which may still be the platform's flag if the stored value has not
// been loaded.
bool readBoolSettingSafely(AppContainer *container)
{
    if (!container)
        return false;
    return reduceMotionProvider(*container).state();
}
