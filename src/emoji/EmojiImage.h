#pragma once

// Emoji images: which image shows a shortcode or an emoji character, and the
// fallback chain each image walks (asset, still asset, network images, the
// local colour emoji font, text). Painting never waits: an image that is
// still loading draws nothing inside its box until it arrives.

#include "emoji/EmojiTokens.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

class AppContainer;
class QMovie;
class QTimer;
class QPainter;
class NetworkImageLoader;
struct Config;

// One step of a fallback chain.
struct EmojiImageStep {
    enum class Kind { Asset, Network, Font };
    Kind kind = Kind::Asset;
    QString source;      // asset path ("assets/...") or https address; the emoji for Font
    double size = 0;     // logical box (square)
    int decodeSize = 0;  // pixels, network images only
    bool operator==(const EmojiImageStep &) const = default;
};

class EmojiImage : public QObject
{
    Q_OBJECT
public:
    enum class State { Loading, Image, Text };

    // Starts on the first step at once; an asset or a cached image shows
    // before the constructor returns.
    EmojiImage(std::vector<EmojiImageStep> steps, QString fallbackText, double fallbackFontSize,
               QColor colour, NetworkImageLoader *loader);
    ~EmojiImage() override;

    State state() const { return m_state; }
    // The box the image takes in a line: the first step's size, kept while
    // the chain moves on so the line doesn't jump. Empty once only text is
    // left, so the line makes room for the text.
    QSizeF size() const;
    // Current frame; null while loading or as text.
    QImage image() const { return m_image; }
    QString fallbackText() const { return m_fallbackText; }
    double fallbackFontSize() const { return m_fallbackFontSize; }
    QColor colour() const { return m_colour; }
    const std::vector<EmojiImageStep> &steps() const { return m_steps; }
    // The step now shown or loading; -1 once only text is left.
    int currentStep() const { return m_current; }
    bool animated() const { return m_movie != nullptr || m_frames.size() > 1; }

    // Draws the image scaled to fit `rect` (smooth filtering), or the text
    // fallback centred in it; nothing while loading.
    void paint(QPainter &painter, const QRectF &rect) const;

    // The emoji drawn with the colour emoji font, at px x px; null when the
    // font is missing or lacks the emoji.
    static QImage renderWithEmojiFont(const QString &emoji, int px);

    // Reduced motion, for the whole process: animated emoji hold their first
    // frame while it is on and move again when it goes off.
    static void setReduceMotion(bool on);
    static bool reduceMotion();

Q_SIGNALS:
    // State, image or animation frame changed: repaint.
    void changed();

private:
    void tryStep(int index);
    bool showAsset(const QString &path);
    void showImage(int index, const QImage &image);
    void showNetworkImage(int index, const QImage &image);
    void nextFrame();
    void stopAnimation();
    // Starts, or holds on the first frame under reduced motion.
    void followMotion();
    void toText();

    std::vector<EmojiImageStep> m_steps;
    QString m_fallbackText;
    double m_fallbackFontSize;
    QColor m_colour;
    QPointer<NetworkImageLoader> m_loader;
    State m_state = State::Loading;
    int m_current = -1;
    QImage m_image;
    QMovie *m_movie = nullptr;
    // An animated network image: its frames, played on m_frameTimer.
    QList<QImage> m_frames;
    QList<int> m_frameDelays;
    int m_frame = 0;
    QTimer *m_frameTimer = nullptr;
};

// The image bases and lookups; one per application (emojiImagesProvider).
class EmojiImages
{
public:
    struct Bases {
        QString animated; // animated service: <base>/<code>/512.gif
        QString set1;     // PNG set 1: <base><code>.png
        QString set2;     // PNG set 2 (64 px): <base><code>.png
    };

    EmojiImages(Bases bases, NetworkImageLoader *loader);
    static Bases basesFrom(const Config &config);

    std::optional<QString> resolveEmojiImageSource(const QString &shortcode) const;
    std::optional<QString> animatedEmojiUrlOf(const QString &shortcode) const;
    std::optional<QString> buildAnimatedEmoji(const QString &shortcode) const;
    static std::optional<QString> stillAssetFallback(const QString &source);

    // A single emoji (reactions, menus, full-screen notices).
    std::shared_ptr<EmojiImage> buildEmojiImage(const QString &character, double size,
                                                const QColor &colour = {}) const;
    // A shortcode token inside a message line.
    EmojiInline buildShortcodeImage(const QString &token, double fontSize, const QColor &colour) const;

    // The chains alone (what the builders above will try, in order).
    std::vector<EmojiImageStep> emojiImageSteps(const QString &character, double size) const;
    std::vector<EmojiImageStep> shortcodeImageSteps(const QString &token, double fontSize) const;

    const Bases &bases() const { return m_bases; }

private:
    Bases m_bases;
    NetworkImageLoader *m_loader;
};

// The application's one EmojiImages, over the shared network image loader.
EmojiImages &emojiImagesProvider(AppContainer &container);

// Qt resource path of an application asset ("assets/x.png" -> ":/assets/x.png").
QString emojiAssetResourcePath(const QString &assetPath);
