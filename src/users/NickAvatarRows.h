#pragma once

#include "irc/IrcRecords.h"
#include "users/NickAvatar.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>

#include <functional>
#include <optional>

class AppContainer;
class QScrollBar;

// What a list row knows of a nick besides its picture.
struct NickAvatarRowSource {
    std::function<IrcRole(const QString &nick)> roleOf = [](const QString &) { return IrcRole::None; };
    // The accent colour of the nick's aura, when it has one.
    std::function<std::optional<QColor>(const QString &nick)> auraColourOf = [](const QString &) {
        return std::optional<QColor>();
    };
};

// The role and aura of nicks as the chat screen shows them, for the
// conversation the list shows.
NickAvatarRowSource nickAvatarRowSource(AppContainer &container, std::function<QString()> conversation);

// Avatars painted by the rows of one list: the same per-nick entries as the
// NickAvatar views, GIF pictures moving on the shared GIF ticker and rings
// turning on the animation ticker. A tick repaints only the avatar
// rectangles the last paints left on screen, never the whole viewport, and
// the list registers on each ticker once, not per row.
class NickAvatarRows : public QObject
{
    Q_OBJECT
public:
    NickAvatarRows(NickAvatarRegistry &registry, QWidget *viewport, QScrollBar *scrollBar,
                   NickAvatarRowSource source = {}, QObject *parent = nullptr);
    ~NickAvatarRows() override;

    // Paints a nick's avatar in `square` (a row's picture square, in the
    // painter's coordinates) and remembers where it landed on the viewport.
    void paint(QPainter &p, const QRectF &square, const QString &nick, bool robot, const QColor &primary,
               const QColor &secondary);

    // The viewport rectangles of the avatars on screen, which ticks and late
    // pictures repaint.
    QList<QRect> animatedRects() const;
    // The GIF frame a nick's rows showed at their last paint (-1: none on screen).
    int shownFrame(const QString &nick) const;
    bool isOnGifTicker() const { return m_gifToken != 0; }
    bool isOnRingTicker() const { return m_ringToken != 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Shown {
        QList<QRect> rects;
        bool gif = false;    // an animated picture
        bool ring = false;   // a turning ring
        int frame = 0;       // the frame those rects show
        int decodeSize = 0;  // of the rows' frames
    };
    bool motionAllowed() const;
    bool gifAllowed() const;
    void watch(const QString &key, NickAvatarEntry &entry);
    void repaint(const QString &key);
    void updateRegistration();
    void gifTick();
    void ringTick();
    void scrolled(int value);

    NickAvatarRegistry &m_registry;
    QPointer<QWidget> m_viewport;
    QPointer<class OnScreenWatch> m_onScreen;
    NickAvatarRowSource m_source;
    QHash<QString, Shown> m_shown;   // lower-cased nick -> where it shows
    QSet<QString> m_watched;
    int m_scroll = 0;
    quint64 m_gifToken = 0;
    quint64 m_ringToken = 0;
};
