#pragma once

// A message body laid out for one row: the pieces of MessageContent stacked
// in a column (or one markdown or rich text), painted with a QPainter and
// hit-tested by the row. Live parts (media players, preview cards) only
// reserve their rectangle; the list puts a widget over it while the row is
// visible and reports back the height the widget wants.

#include "rendering/MessageContent.h"
#include "rendering/RichTextDocument.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

class MarkdownMessageView;
class QPainter;
class QTextDocument;

struct BodyTheme {
    QColor primary = QColor::fromRgba(0xFF2196F3);
    QColor surface = QColor::fromRgba(0xFFFFFFFF);
    QColor textSecondary = QColor::fromRgba(0xFF757575);
    bool own = false;
    QFont baseFont; // the row's body font (its text scale)
    double textScale = 1.0; // sizes of the built content are multiplied by it
};

namespace BodyMetrics {
inline constexpr double PictureWidth = 300;
inline constexpr double PictureHeight = 200;
inline constexpr double VoiceWidth = 320;
inline constexpr double VoiceHeight = 64;
inline constexpr double PreviewLoadingHeight = 56;
inline constexpr double CallButtonHeight = 44;
inline constexpr double CallBoxHeight = 48;
inline constexpr double DataPictureMax = 300;
inline constexpr int PixelCap = 40'000'000;   // decoded pixels of one picture
inline constexpr int AllocationLimitMb = 64;
} // namespace BodyMetrics

namespace CallCardColours {
inline constexpr QRgb Orange = 0xFFFF9800;
} // namespace CallCardColours

// Decodes picture bytes within the allocation limit and the pixel cap, at
// most `maxSide` on the longer side; null when anything is off.
QImage decodeBoundedImage(const QByteArray &bytes, int maxSide);

// The frames of a GIF within a pixel budget; one frame when it has more than
// the budget holds (the first frame stays, the animation does not).
struct DecodedAnimation {
    QList<QImage> frames;
    QList<int> delaysMs;
};
DecodedAnimation decodeBoundedAnimation(const QByteArray &bytes, int maxSide, qint64 pixelBudget = 60'000'000);

class MessageBody
{
public:
    struct Hit {
        enum class Kind { None, Link, OpenConference, CopyLink, LivePart };
        Kind kind = Kind::None;
        QString address;
        int part = -1; // LivePart: index into liveParts()
    };
    struct LivePart {
        int index = -1;      // the piece's index in the content's column
        ContentPiece piece;
        QRectF rect;
    };

    MessageBody(const MessageContent &content, const BodyTheme &theme);
    ~MessageBody();

    void setWidth(qreal width);
    QSizeF size() const { return m_size; }
    void paint(QPainter &painter, const QPointF &topLeft) const;
    Hit hitTest(const QPointF &point) const;

    const QList<LivePart> &liveParts() const { return m_live; }
    // The widget over a live part wants this height (a preview card after
    // loading, or none at all when hidden): lays out again.
    void setLivePartHeight(int part, qreal height);

    const MessageContent &content() const { return m_content; }
    // The laid out text of a markdown or rich body; null for a column.
    const QTextDocument *textDocument() const;
    // The same body's text layer (its pictures, its text given back).
    const RichTextDocument *richText() const;
    // Calls `callback` (in `context`'s lifetime) when an inline image of the
    // body loads or moves a frame.
    void onImageChanged(QObject *context, const std::function<void()> &callback) const;

private:
    struct Block {
        int piece = -1;                             // -1: the whole body (markdown / rich)
        std::unique_ptr<RichTextDocument> rich;
        std::unique_ptr<MarkdownMessageView> markdown;
        QImage picture;                             // data picture
        bool broken = false;
        std::optional<qreal> wantedHeight;          // live parts
        QRectF rect;
        QRectF buttonRect, copyRect;                // call card
    };
    void layout();
    const ContentPiece *pieceOf(const Block &b) const;
    void paintCallCard(QPainter &p, const Block &b, const QPointF &origin) const;
    void paintPlaceholder(QPainter &p, const Block &b, const QPointF &origin) const;
    void paintDataPicture(QPainter &p, const Block &b, const QPointF &origin) const;

    MessageContent m_content;
    BodyTheme m_theme;
    std::vector<Block> m_blocks;
    QList<LivePart> m_live;
    qreal m_width = 0;
    QSizeF m_size;
};
