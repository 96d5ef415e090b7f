#pragma once

#include "irc/IrcRecords.h"
#include "users/AvatarImages.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AvatarService;
class AvatarVersions;
class Clock;
class NetworkImageLoader;
class SharedTicker;
class UserCustomIconsNotifier;

// What avatar views read from the rest of the application.
struct NickAvatarServices {
    AvatarService *service = nullptr;
    NetworkImageLoader *loader = nullptr;
    AvatarVersions *versions = nullptr;
    SharedTicker *gifTicker = nullptr;         // 100 ms
    SharedTicker *animationTicker = nullptr;   // 66 ms, rings
    Clock *clock = nullptr;
    GlobalGifAvatarNotifier *ownGif = nullptr;
    // Whether the stored GIF was stored by this nick (unset: any own nick).
    std::function<bool(const QString &nick)> ownGifBelongsTo;
    UserCustomIconsNotifier *customIcons = nullptr;
    std::function<bool()> animatedAvatars = [] { return true; };
    std::function<bool()> reduceMotion = [] { return false; };
    std::function<QString(const QString &)> canonicalNick = [](const QString &n) { return n; };
    // The metadata "avatar" value of a nick, if any.
    std::function<std::optional<QString>(const QString &)> customAvatarField = [](const QString &) {
        return std::optional<QString>();
    };
    std::function<QString()> ownNick = [] { return QString(); };
    // The published avatar key of a nick's style (other nicks only).
    std::function<std::optional<QString>(const QString &)> styleAvatarKey = [](const QString &) {
        return std::optional<QString>();
    };
    QColor themePrimary = QColor(0xFF7C4DFF);
    QColor themeSecondary = QColor(0xFF00BCD4);
};

// The resolution of one nick's picture, shared by every view and row of the
// nick: the lookup, the image load, the fallback to the generated picture and
// then to the initial.
class NickAvatarEntry : public QObject
{
    Q_OBJECT
public:
    NickAvatarEntry(const QString &nick, NickAvatarServices &services, QObject *parent = nullptr);

    QString nick() const { return m_nick; }
    QString canonicalNick() const { return m_canonical; }
    std::optional<QString> displayUrl() const { return m_displayUrl; }
    bool fallbackUsed() const { return m_fallbackUsed; }
    bool failed() const { return m_failed; }
    int generation() const { return m_generation; }
    // The still picture once loaded (512 px wide at most).
    QImage image() const { return m_image; }
    void resolveAvatar();
    // Rows show a GIF picture from frames decoded once per size and shared by
    // every row of the nick: none while they decode (the still picture shows)
    // or when the picture is not a GIF.
    const GifFrameSequence *rowFrames(int decodeSize);
    // A tick: the rows' next frame once the current one's hold is over.
    bool advanceRowFrame(qint64 now) { return m_rowFrames.advance(now); }

Q_SIGNALS:
    void changed();
    void rowFramesReady();

private:
    void listenImage(const QUrl &url);
    void loadFailed();

    QString m_nick;
    NickAvatarServices &m_services;
    QString m_canonical;
    std::optional<QString> m_displayUrl;
    bool m_fallbackUsed = false;
    bool m_failed = false;
    int m_generation = 0;
    QImage m_image;
    bool m_imageIsGif = false;
    QObject *m_loadContext = nullptr;   // replaced per load, so late answers are dropped
    GifFrameSequence m_rowFrames;
    int m_rowDecodeSize = 0;
    QObject *m_rowLoadContext = nullptr;
};

// One entry per lower-cased nick, re-resolved when a watched input changes.
class NickAvatarRegistry : public QObject
{
    Q_OBJECT
public:
    explicit NickAvatarRegistry(NickAvatarServices services, QObject *parent = nullptr);
    NickAvatarServices &services() { return m_services; }
    NickAvatarEntry &entryFor(const QString &nick);
    // The animated-avatars setting or a nick's metadata or style key changed.
    void inputsChanged();
    int entryCount() const { return int(m_entries.size()); }

private:
    void versionsChanged();

    NickAvatarServices m_services;
    QHash<QString, NickAvatarEntry *> m_entries;
    QHash<QString, qint64> m_lastVersions;
    QHash<QString, QString> m_lastInputs;
    bool m_lastAnimated = true;
};

// What a NickAvatar shows besides the picture.
struct NickAvatarOptions {
    qreal size = 48;
    std::optional<QString> avatarSource;   // http(s) address, "asset:<path>" or a short text
    bool isRobot = false;
    IrcRole role = IrcRole::None;          // from the server's PREFIX: badge and still ring
    std::optional<QString> badgeText;
    std::optional<QString> presence;       // "online", "absent", "dnd", "offline"
    bool away = false;
    bool showRing = false;
    QColor ringColour = QColor(0xFF00E5FF);
    bool square = false;
};

// The colour of a role's ring: owner red, admin orange, op blue, halfop
// green, voice light blue.
QColor roleRingColour(IrcRole role);

class AnimatedGifAvatar;
class RobotAvatar;
class QPainter;

// What the circle holds: a picture, the robot look, or a text (initial or icon).
struct AvatarPicture {
    QString nick;
    QImage image;
    bool contain = false;   // an explicit source is contained, a picture covers
    bool robot = false;
    QString text;
};

// The whole avatar look (circle, content, ring, badges), for views and row
// delegates alike. `circle` is the picture's square; badges and the ring
// reach 3 px past it.
void paintNickAvatar(QPainter &p, const QRectF &circle, const AvatarPicture &picture, const NickAvatarOptions &options,
                     qreal ringPhase, const QColor &primary, const QColor &secondary);
// The picture a row delegate shows for a nick now: the shared entry's still
// picture once loaded, else the robot look or the initial.
AvatarPicture avatarPictureFor(NickAvatarRegistry &registry, const QString &nick, const NickAvatarOptions &options);

// A person's picture in a circle, with its badges and ring.
class NickAvatar : public QWidget
{
    Q_OBJECT
public:
    NickAvatar(NickAvatarRegistry &registry, QWidget *parent = nullptr);
    ~NickAvatar() override;

    void setNick(const QString &nick);
    void setOptions(const NickAvatarOptions &options);
    QString nick() const { return m_nick; }
    const NickAvatarOptions &options() const { return m_options; }
    // What the circle shows now: "gif", "image", "robot", "asset", "text".
    QString shownKind() const;
    QString shownText() const;
    QImage shownImage() const { return m_still; }
    AnimatedGifAvatar *gifView() const { return m_gif; }
    QSize sizeHint() const override;
    qreal ringPhase() const { return m_ringPhase; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebind();
    void refreshContent();
    bool animationAllowed() const;
    void updateRing();
    QRectF circleRect() const;

    NickAvatarRegistry &m_registry;
    QString m_nick;
    NickAvatarOptions m_options;
    QPointer<NickAvatarEntry> m_entry;
    QMetaObject::Connection m_entryConnection;
    AnimatedGifAvatar *m_gif = nullptr;   // hidden: decodes and plays, the circle paints its frame
    enum class Kind { Text, Image, Gif, Robot } m_kind = Kind::Text;
    QImage m_still;
    QObject *m_loadContext = nullptr;
    QString m_text;
    qreal m_ringPhase = 0;
    quint64 m_ringToken = 0;
};
