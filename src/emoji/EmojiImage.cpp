/*
 * Chooses where the picture of an emoji comes from and shows the first source that works.
 * EmojiImages turns a character or shortcode into an ordered list of steps (bundled asset, network
 * image, emoji font), and EmojiImage tries them one by one, falling back to text when the list
 * runs out. An image moves between loading, image and text states and emits changed() when there
 * is something new to paint. Animations play through QMovie for assets or a timer over stored
 * frames for network images, and both obey one process-wide reduced-motion switch.
 */
#include "emoji/EmojiImage.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "emoji/EmojiShortcodes.h"
#include "emoji/NetworkImageLoader.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {
// Must be the exact family name, since renderWithEmojiFont compares it with the installed families
// and with the font Qt really picked.
const QString kEmojiFont = QStringLiteral("Noto Color Emoji");
const QString kAnimatedAssets = QStringLiteral("assets/emoji_animated_noto/");

int decodeSizeFor(double size)
{
    // Twice the display size, so the picture stays sharp on dense screens: 20 gives 40, and 18.3
    // gives 37 after rounding.
    return int(std::lround(size * 2));
}

bool isAsset(const QString &source)
{
    return source.startsWith(QStringLiteral("assets/"));
}

void appendStep(std::vector<EmojiImageStep> &steps, EmojiImageStep step)
{
    // The same source twice in a row would only ask again for what just failed.
    if (!steps.empty() && steps.back().kind == step.kind && steps.back().source == step.source)
        return;
    steps.push_back(std::move(step));
}

EmojiImageStep network(const QString &url, double size)
{
    return {EmojiImageStep::Kind::Network, url, size, decodeSizeFor(size)};
}

EmojiImageStep asset(const QString &path, double size)
{
    // The decode size is 0 because showAsset reads a bundled file at its own size and does not
    // look at this field.
    return {EmojiImageStep::Kind::Asset, path, size, 0};
}

EmojiImageStep font(const QString &emoji, double size)
{
    return {EmojiImageStep::Kind::Font, emoji, size, decodeSizeFor(size)};
}

} // namespace

QString emojiAssetResourcePath(const QString &assetPath)
{
    // The ":/" prefix makes QFile and the image readers look in the Qt resources compiled into the
    // program.
    return QStringLiteral(":/") + assetPath;
}

// ---------------------------------------------------------------- EmojiImage

namespace {
// Tells every animated emoji that reduced motion changed.
class EmojiMotion : public QObject
{
    Q_OBJECT
public:
    static EmojiMotion &instance()
    {
        // One shared object for the whole process, created on first use; it carries both the flag
        // and the signal that images listen to.
        static EmojiMotion motion;
        return motion;
    }
    bool reduced = false;
Q_SIGNALS:
    void changed();
};
} // namespace

void EmojiImage::setReduceMotion(bool on)
{
    EmojiMotion &motion = EmojiMotion::instance();
    // Setting the same value again stays silent, so images do not restart or repaint for nothing.
    if (motion.reduced == on)
        return;
    // The flag is stored before the signal, because followMotion reads it back through
    // reduceMotion().
    motion.reduced = on;
    Q_EMIT motion.changed();
}

bool EmojiImage::reduceMotion() { return EmojiMotion::instance().reduced; }

EmojiImage::EmojiImage(std::vector<EmojiImageStep> steps, QString fallbackText, double fallbackFontSize,
                       QColor colour, NetworkImageLoader *loader)
    : m_steps(std::move(steps))
    , m_fallbackText(std::move(fallbackText))
    , m_fallbackFontSize(fallbackFontSize)
    , m_colour(colour)
    , m_loader(loader)
{
    connect(&EmojiMotion::instance(), &EmojiMotion::changed, this, &EmojiImage::followMotion);
    // May finish at once, for example with an asset or a cached image. No outside listener can be
    // connected yet, so the owner has to read the state after construction instead of waiting for
    // changed().
    tryStep(0);
}

EmojiImage::~EmojiImage() = default;

// Reports the box of the first step even while loading, so the layout does not jump when the
// picture arrives. In the text state, or without steps, the result is an invalid size and the text
// has to be measured instead.
QSizeF EmojiImage::size() const
{
    if (m_steps.empty() || m_state == State::Text)
        return {};
    return {m_steps.front().size, m_steps.front().size};
}


// Brings the running animation in line with the reduced-motion flag. It is called when the flag
// changes and right after an animation is set up, so starting playback and resuming it take the
// same path. Holding shows the first frame rather than the one that happened to be visible.
void EmojiImage::followMotion()
{
    const bool hold = reduceMotion();
    if (m_movie) {
        if (hold) {
            m_movie->stop();
            m_movie->jumpToFrame(0);
            m_image = m_movie->currentImage();
            Q_EMIT changed();
        } else if (m_movie->state() != QMovie::Running) {
            m_movie->start();
        }
        return;
    }
    // Stills and single frames have nothing to play.
    if (m_frames.size() < 2 || !m_frameTimer)
        return;
    if (hold) {
        m_frameTimer->stop();
        if (m_frame != 0) {
            m_frame = 0;
            m_image = m_frames.first();
            Q_EMIT changed();
        }
    } else if (!m_frameTimer->isActive()) {
        // Resumes at the current frame and gives it its full delay again.
        m_frameTimer->start(m_frameDelays.value(m_frame));
    }
}

void EmojiImage::stopAnimation()
{
    if (m_movie) {
        m_movie->stop();
        // Deletion is deferred because the movie may still be delivering a signal. Clearing the
        // pointer at once makes the frameChanged handler ignore anything that comes late.
        m_movie->deleteLater();
        m_movie = nullptr;
    }
    // The timer is stopped but kept, and showNetworkImage uses it again for the next animation.
    if (m_frameTimer)
        m_frameTimer->stop();
    m_frames.clear();
    m_frameDelays.clear();
    m_frame = 0;
}

// Tries the step at this index and calls itself with the next one on failure, so sources are used
// strictly in list order. With steps network, network, font, a failed first download leads to the
// second URL, then to the font, and index 3 ends in toText().
void EmojiImage::tryStep(int index)
{
    // An animation left running would overwrite the picture of the new step.
    stopAnimation();
    if (index >= int(m_steps.size())) {
        toText();
        return;
    }
    // Both fields are set before any work starts, since the load callback compares them to see
    // whether its answer is still wanted.
    m_current = index;
    m_state = State::Loading;
    const EmojiImageStep &step = m_steps[size_t(index)];
    switch (step.kind) {
    case EmojiImageStep::Kind::Asset:
        if (!showAsset(step.source))
            tryStep(index + 1);
        return;
    case EmojiImageStep::Kind::Font: {
        const QImage image = renderWithEmojiFont(step.source, step.decodeSize);
        if (image.isNull())
            tryStep(index + 1);
        else
            showImage(index, image);
        return;
    }
    case EmojiImageStep::Kind::Network: {
        const QUrl url(step.source);
        // Without a loader, or with a URL the loader does not allow, the step counts as failed and
        // nothing is requested.
        if (!m_loader || !m_loader->isAllowed(url)) {
            tryStep(index + 1);
            return;
        }
        // A cached picture is shown straight away, without passing through a visible loading
        // state.
        const QImage hit = m_loader->cached(url, step.decodeSize);
        if (!hit.isNull()) {
            showNetworkImage(index, hit);
            return;
        }
        Q_EMIT changed();
        m_loader->load(url, step.decodeSize, this, [this, index](const QImage &image) {
            // An answer counts only while this very step is still waiting; if the image has moved
            // on or already shows something, it is dropped.
            if (m_current != index || m_state != State::Loading)
                return;
            if (image.isNull())
                tryStep(index + 1);
            else
                showNetworkImage(index, image);
        });
        return;
    }
    }
}

// Returns false when the file is missing or cannot be decoded, which sends tryStep to the next
// source. On success the picture and state are already set.
bool EmojiImage::showAsset(const QString &path)
{
    const QString file = emojiAssetResourcePath(path);
    if (!QFile::exists(file))
        return false;
    if (path.endsWith(QStringLiteral(".gif"))) {
        auto *movie = new QMovie(file, QByteArray(), this);
        // A GIF is treated as a movie only with more than one frame. Jumping to frame 0 decodes
        // it, so there is a picture before playback starts.
        if (movie->isValid() && movie->frameCount() > 1 && movie->jumpToFrame(0)) {
            m_movie = movie;
            m_image = movie->currentImage();
            m_state = State::Image;
            connect(movie, &QMovie::frameChanged, this, [this, movie] {
                if (m_movie != movie)
                    return;
                m_image = movie->currentImage();
                Q_EMIT changed();
            });
            // Starts playback, or holds frame 0 when motion is reduced.
            followMotion();
            Q_EMIT changed();
            return true;
        }
        // A GIF that cannot be played falls through to the still reader below, which takes a
        // single picture from the same file.
        delete movie;
    }
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    showImage(m_current, image);
    return true;
}

void EmojiImage::showImage(int index, const QImage &image)
{
    m_current = index;
    m_image = image;
    m_state = State::Image;
    Q_EMIT changed();
}

// A still image, or the first frame of an animated one whose frames the
// loader kept.
void EmojiImage::showNetworkImage(int index, const QImage &image)
{
    // The animation is looked up with the same URL and decode size that were used for loading, as
    // the loader is asked by that pair.
    const EmojiImageStep &step = m_steps[size_t(index)];
    const NetworkAnimation animation = m_loader ? m_loader->animation(QUrl(step.source), step.decodeSize)
                                                : NetworkAnimation();
    if (animation.isEmpty()) {
        showImage(index, image);
        return;
    }
    m_frames = animation.frames;
    m_frameDelays = animation.delaysMs;
    m_frame = 0;
    if (!m_frameTimer) {
        m_frameTimer = new QTimer(this);
        // Single shot, because frames can have different delays; nextFrame starts the timer again
        // with the delay of the frame it has just shown.
        m_frameTimer->setSingleShot(true);
        connect(m_frameTimer, &QTimer::timeout, this, &EmojiImage::nextFrame);
    }
    // The first frame goes up before followMotion runs, so a picture is there even if reduced
    // motion keeps the timer stopped.
    showImage(index, m_frames.first());
    followMotion();
}

void EmojiImage::nextFrame()
{
    if (m_frames.size() < 2)
        return;
    // Wraps around: with 3 frames, frame 2 is followed by frame 0, so the animation loops without
    // end.
    m_frame = (m_frame + 1) % int(m_frames.size());
    m_image = m_frames.at(m_frame);
    m_frameTimer->start(m_frameDelays.value(m_frame));
    Q_EMIT changed();
}

void EmojiImage::toText()
{
    // With -1 no load callback can match the current step any more, so a late download cannot
    // replace the text.
    m_current = -1;
    m_image = QImage();
    m_state = State::Text;
    Q_EMIT changed();
}

// Draws the picture or the fallback text; while loading it draws nothing and leaves the space
// empty.
void EmojiImage::paint(QPainter &painter, const QRectF &rect) const
{
    if (m_state == State::Image && !m_image.isNull()) {
        // Fits the picture inside the rectangle without distortion: 128x64 in a 20x20 box becomes
        // 20x10, centred with 5 above and below.
        QSizeF fitted = QSizeF(m_image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        const QRectF target(rect.center().x() - fitted.width() / 2, rect.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, m_image);
        painter.restore();
        return;
    }
    if (m_state == State::Text) {
        painter.save();
        QFont f = painter.font();
        // QFont needs a pixel size above 0, so tiny or zero sizes are raised to 1.
        f.setPixelSize(std::max(1, int(std::lround(m_fallbackFontSize))));
        painter.setFont(f);
        // An invalid colour means the caller set none, and the painter's own pen is kept.
        if (m_colour.isValid())
            painter.setPen(m_colour);
        painter.drawText(rect, Qt::AlignCenter | Qt::TextDontClip, m_fallbackText);
        painter.restore();
    }
}

// Draws the emoji into a square transparent image of px by px. A null result means that the font
// cannot show it, and tryStep then moves on; each check below guards against a blank box or a
// glyph from some other font being taken for success.
QImage EmojiImage::renderWithEmojiFont(const QString &emoji, int px)
{
    // Fonts need a QGuiApplication; under a plain QCoreApplication the step simply fails.
    if (emoji.isEmpty() || px <= 0 || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    // Looked up once per process, so a font installed later is not noticed until a restart.
    static const bool available = QFontDatabase::families().contains(kEmojiFont);
    if (!available)
        return {};
    QFont font(kEmojiFont);
    // The glyph takes four fifths of the box, 32 of 40 pixels, which leaves room for glyphs that
    // are larger than their nominal size.
    font.setPixelSize(std::max(1, px * 4 / 5));
    // Qt silently substitutes a font it cannot match, and QFontInfo tells which one is really
    // used.
    if (QFontInfo(font).family() != kEmojiFont)
        return {};
    const QFontMetrics metrics(font);
    const auto codePoints = emoji.toUcs4();
    // Checks just the first code point; a sequence whose later parts are missing is not caught
    // here.
    if (codePoints.isEmpty() || !metrics.inFontUcs4(codePoints.front()))
        return {};
    // The emoji font has no U+FE0F: left in, the selector is shaped with
    // another font and splits the run, so a keycap or a heart loses its
    // ligature. The emoji font draws its own presentation anyway.
    QString shaped = emoji;
    shaped.remove(QChar(0xFE0F));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(font);
        painter.drawText(image.rect(), Qt::AlignCenter, shaped.isEmpty() ? emoji : shaped);
    }
    // Looks for one pixel that is not fully transparent. If there is none, the font drew nothing
    // and the image counts as a failure.
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0)
                return image;
    }
    return {};
}

// --------------------------------------------------------------- EmojiImages

EmojiImages::EmojiImages(Bases bases, NetworkImageLoader *loader)
    : m_bases(std::move(bases))
    , m_loader(loader)
{
}

EmojiImages::Bases EmojiImages::basesFrom(const Config &config)
{
    return {config.emojiAnimatedBase, config.emojiSet1Base, config.emojiSet2Base};
}

// Tables are asked in order of preference: custom, animated, extended, classic. The result is
// either a path under assets/ or a URL built from one of the bases, and nullopt means that no
// table knows the shortcode.
std::optional<QString> EmojiImages::resolveEmojiImageSource(const QString &shortcode) const
{
    const QString key = shortcode.toLower();
    if (EmojiShortcodes::customEmoticons().contains(key))
        return EmojiShortcodes::customEmoticons().value(key);
    if (EmojiShortcodes::animated().contains(key)) {
        const QString code = EmojiShortcodes::animated().value(key).toLower();
        // An animated code that is not hexadecimal names a bundled GIF; a hexadecimal one such as
        // 1f600 becomes the animated base followed by 1f600/512.gif.
        if (!isHexadecimalCode(code))
            return kAnimatedAssets + code + QStringLiteral(".gif");
        return m_bases.animated + code + QStringLiteral("/512.gif");
    }
    if (EmojiShortcodes::extended().contains(key))
        return m_bases.set1 + EmojiShortcodes::extended().value(key) + QStringLiteral(".png");
    if (EmojiShortcodes::classic().contains(key))
        return m_bases.set2 + EmojiShortcodes::classic().value(key) + QStringLiteral(".png");
    return std::nullopt;
}

// Also accepts classic codes, since an animated version may exist for them; if it does not, the
// download fails and the next step is used. A key found in neither table gives nullopt.
std::optional<QString> EmojiImages::animatedEmojiUrlOf(const QString &shortcode) const
{
    const QString key = shortcode.toLower();
    QString code = EmojiShortcodes::animated().value(key);
    if (code.isNull())
        code = EmojiShortcodes::classic().value(key);
    if (code.isNull())
        return std::nullopt;
    return m_bases.animated + code.toLower() + QStringLiteral("/512.gif");
}

// Stricter than animatedEmojiUrlOf: the key must be in the animated table and have a hexadecimal
// code, so names of bundled GIFs do not turn into URLs.
std::optional<QString> EmojiImages::buildAnimatedEmoji(const QString &shortcode) const
{
    const QString code = EmojiShortcodes::animated().value(shortcode.toLower());
    if (code.isNull() || !isHexadecimalCode(code))
        return std::nullopt;
    return m_bases.animated + code.toLower() + QStringLiteral("/512.gif");
}

std::optional<QString> EmojiImages::stillAssetFallback(const QString &source)
{
    if (!isAsset(source) || !source.endsWith(QStringLiteral(".gif")))
        return std::nullopt;
    // Drops the four characters of ".gif", so "assets/a.gif" becomes "assets/a.png".
    return source.chopped(4) + QStringLiteral(".png");
}

// Orders the sources for a plain character. A bundled GIF is followed by its PNG; otherwise the
// animated URL comes first and the resolved source second. For an animated shortcode those two are
// the same URL, and appendStep drops the repeat. An unknown character still gets the font step, so
// the list is not empty.
std::vector<EmojiImageStep> EmojiImages::emojiImageSteps(const QString &character, double size) const
{
    std::vector<EmojiImageStep> steps;
    if (const auto shortcode = emojiCharacterToShortcode(character)) {
        const auto source = resolveEmojiImageSource(*shortcode);
        if (source && isAsset(*source)) {
            appendStep(steps, asset(*source, size));
            if (const auto still = stillAssetFallback(*source))
                appendStep(steps, asset(*still, size));
        } else if (const auto animatedUrl = animatedEmojiUrlOf(*shortcode)) {
            appendStep(steps, network(*animatedUrl, size));
            if (source)
                appendStep(steps, network(*source, size));
        }
    }
    // Last image before text: the emoji as the colour emoji font draws it.
    appendStep(steps, font(character, size));
    return steps;
}

// Like emojiImageSteps, but for a shortcode typed in text. An empty list means that no source is
// known, and buildShortcodeImage then leaves the token as text.
std::vector<EmojiImageStep> EmojiImages::shortcodeImageSteps(const QString &token, double fontSize) const
{
    std::vector<EmojiImageStep> steps;
    const auto source = resolveEmojiImageSource(token);
    if (!source)
        return steps;
    const auto emoji = lookupShortcode(token);
    const bool special = isAnimatedOrCustomShortcode(token);
    // Animated and custom emoji get a box 2 larger than the text: 15 becomes 17. Every step of one
    // list uses the same box, so falling back does not change the size.
    const double box = special ? fontSize + 2 : fontSize;
    if (!special) {
        if (const auto animatedUrl = animatedEmojiUrlOf(token))
            appendStep(steps, network(*animatedUrl, box));
        appendStep(steps, network(*source, box));
    } else if (isAsset(*source)) {
        appendStep(steps, asset(*source, box));
        if (const auto still = stillAssetFallback(*source))
            appendStep(steps, asset(*still, box));
        if (const auto animatedUrl = buildAnimatedEmoji(token))
            appendStep(steps, network(*animatedUrl, box));
    } else {
        appendStep(steps, network(*source, box));
    }
    // A custom emoticon may have no matching character, and then there is nothing for the font to
    // draw.
    if (emoji)
        appendStep(steps, font(*emoji, box));
    return steps;
}

std::shared_ptr<EmojiImage> EmojiImages::buildEmojiImage(const QString &character, double size,
                                                         const QColor &colour) const
{
    // The character doubles as fallback text, so the emoji stays readable if every picture fails.
    return std::make_shared<EmojiImage>(emojiImageSteps(character, size), character, size, colour, m_loader);
}

// Fills in text, size and colour in every case, and adds an image only when there is a source. A
// caller can therefore show the text whenever image is null.
EmojiInline EmojiImages::buildShortcodeImage(const QString &token, double fontSize, const QColor &colour) const
{
    constexpr double kTextSize = 15;
    EmojiInline out;
    out.colour = colour;
    // The length check keeps a lone ":" from passing as a shortcode.
    const bool isToken = token.size() >= 2 && token.startsWith(u':') && token.endsWith(u':');
    // No steps means no image source: the token stays text.
    std::vector<EmojiImageStep> steps;
    if (isToken)
        steps = shortcodeImageSteps(token, fontSize);
    if (steps.empty()) {
        out.text = token;
        out.fontSize = kTextSize;
        return out;
    }
    const auto emoji = lookupShortcode(token);
    // If the pictures fail, the real emoji is shown at the requested size; without one the token
    // itself is shown at the normal text size of 15.
    const QString fallback = emoji ? *emoji : token;
    const double fallbackSize = emoji ? fontSize : kTextSize;
    out.text = fallback;
    out.fontSize = fallbackSize;
    out.image = std::make_shared<EmojiImage>(std::move(steps), fallback, fallbackSize, colour, m_loader);
    return out;
}

EmojiImages &emojiImagesProvider(AppContainer &container)
{
    // Bases and loader come from the same container, so the images follow that container's
    // settings and go through its loader.
    return container.provide<EmojiImages>("emojiImages", [&container] {
        return std::make_unique<EmojiImages>(EmojiImages::basesFrom(configProvider(container)),
                                             &networkImageLoaderProvider(container));
    });
}

#include "EmojiImage.moc"
