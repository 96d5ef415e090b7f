#pragma once

#include "screens/chat/messagelist/MessageListSeams.h"

#include <QAbstractItemDelegate>
#include <QCache>
#include <QDate>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSet>

#include <functional>
#include <memory>

class MessageContentBuilder;
class MessageListModel;
class RichTextDocument;

// One drawing step of a laid-out row, in row coordinates.
struct RowPaintOp {
    enum class Kind { Box, Text, Document, Line, Icon, Custom, Body };
    enum class Icon { none, addReaction, close, pin, copy, star, starFilled, edit, doubleTick, reply, info,
                      personPlus, personMinus, personOff, lock, forward };
    Kind kind = Kind::Box;
    QRectF rect;
    QColor fill;
    QColor fill2;           // set: a gradient from fill to fill2
    bool horizontalGradient = false;
    QColor border;
    qreal borderWidth = 0;
    qreal radius = 0;
    qreal smallCornerRadius = -1; // >= 0: one lower corner uses it
    bool smallCornerRight = false;
    QColor shadow;          // set: a soft shadow below the box
    QString text;
    QFont font;
    QColor colour;
    int align = Qt::AlignLeft | Qt::AlignVCenter;
    std::shared_ptr<RichTextDocument> document;
    std::shared_ptr<MessageBody> body; // Kind::Body
    Icon icon = Icon::none;
    // Kind::Custom: drawn at paint time (pictures that load after the layout).
    std::function<void(QPainter &, const QRectF &)> paintCustom;
};

// The common steps.
RowPaintOp boxOp(const QRectF &rect, const QColor &fill, qreal radius, const QColor &border = {}, qreal borderWidth = 0);
RowPaintOp textOp(const QRectF &rect, const QString &text, const QFont &font, const QColor &colour,
                  int align = Qt::AlignLeft | Qt::AlignVCenter);
RowPaintOp iconOp(const QRectF &rect, RowPaintOp::Icon icon, const QColor &colour);

// A tappable part of a row.
// Seconds left of a pending message's delay at `nowMs`: 0 without a delay,
// else the delay less the whole seconds since it was written, within 0..delay.
int pendingRemainingSeconds(const ChatMessage &message, int settingDelay, qint64 nowMs);

struct RowHitArea {
    enum class Kind { nick, avatar, reaction, paletteToggle, paletteEmoji, pin, copy, star, addReaction, replyContext,
                      barReply, barReact, barEdit, barPin, barMore, threadSummary,
                      sendPendingNow, deletePending, nickServiceCard };
    Kind kind;
    QRectF rect;
    QString value;
};

// A row laid out at one width.
struct RowPaint {
    qreal height = 0;
    QList<RowPaintOp> ops;
    QList<RowHitArea> hits;
    QRectF content;  // the row without its day separator
    QRectF bodyRect; // where the body (or the action line's document) lies
    std::shared_ptr<RichTextDocument> body;        // action lines and cards
    std::shared_ptr<MessageBody> messageBody;      // message texts
    QString accessibleLabel;
    bool mentionHighlight = false; // drawn on the mention highlight
    quint64 serial = 0;            // which layout this is (a painted image belongs to one)
};

// Lays out and paints the rows of a MessageListModel. Layouts (with their
// text documents) are cached per row revision in an LRU; heights are kept apart so
// the list can ask them cheaply. A row is laid out again when width, theme,
// text scale, its record or a watched setting changes.
class MessageRowDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kMaxCachedLayouts = 600;
    // Painted rows kept as images, in KiB: a few screens' worth at most.
    static constexpr int kRowImageBudgetKb = 24 * 1024;
    // Within that, screens of the list's own size: the one shown, about one
    // more each way for scrolling, one for the conversation left last.
    static constexpr int kRowImageScreens = 4;
    static constexpr int kMinRowImageBudgetKb = 4 * 1024;
    // Taller rows are painted directly each time.
    static constexpr int kMaxRowImageHeight = 2048;
    // Device pixel rows per copy of a row's image.
    static constexpr int kImageBand = 32;
    // Rows beyond the viewport that are measured ahead of time, in pixels.
    static constexpr int kMeasureAhead = 1000;

    explicit MessageRowDelegate(MessageListModel &model, QObject *parent = nullptr);
    ~MessageRowDelegate() override;

    void setContext(const MessageListContext &context);
    const MessageListContext &context() const { return m_context; }
    void setSeams(MessageListSeams seams);
    const MessageListSeams &seams() const { return m_seams; }
    // The width rows are laid out at (the list's viewport width).
    void setRowWidth(int width);
    // Sizes the kept row images to the list as shown.
    void setViewportSize(QSize size, qreal dpr);
    qint64 rowImageBudgetKb() const { return m_images.maxCost(); }
    qint64 rowImageKb() const { return m_images.totalCost(); }
    int rowWidth() const { return m_width; }
    // The reveal target of a search or favourite jump, and its flash.
    void setReveal(const std::optional<QString> &key, bool flash);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The row's layout, made when missing or stale.
    const RowPaint &rowPaint(int row) const;
    // Day labels ("Hoy", "Ayer") are laid out text: a new day lays rows out again.
    void refreshDay();
    // Lays out unmeasured rows in [first, last]; rows whose height changed
    // get sizeHintChanged. True when any did.
    bool measureRows(int first, int last);
    bool isMeasured(int row) const;

    // Drops the row's layout (a seam's answer for it changed).
    void invalidateRow(int row);
    bool paletteOpen(const QString &rowKey) const { return m_paletteOpen.contains(rowKey); }
    void setPaletteOpen(const QString &rowKey, bool open);

    // Layouts made since creation (for the speed checks).
    quint64 layoutCount() const { return m_layoutCount; }
    int cachedLayouts() const { return m_layouts.size(); }
    // Rows painted into an image since creation (for the speed checks).
    quint64 rowImagesPainted() const { return m_rowImagesPainted; }

    // The body of a message text: the seam's, else the list's content
    // builder (one per list) at the context's theme and text scale.
    std::shared_ptr<MessageBody> bodyFor(const ChatMessage &message, bool own, bool robot,
                                         std::optional<double> emojiSize) const;
    // The row's body wants another height for a live part (a preview card
    // that loaded or hid): the row is measured again, the reader kept in place.
    void setLivePartHeight(int row, int part, qreal height);
    void applyWantedHeights(const ChatMessage &message, MessageBody &body) const;

    // Whether the row lies on the mention highlight.
    bool isMentionHighlighted(const ChatMessage &message) const;

Q_SIGNALS:
    // Heights are about to change (the list keeps the row being read in place).
    void heightsAboutToChange();
    void repaintNeeded();
    // Every row is to be measured again (theme, settings, seams).
    void allRowsChanged();

private:
    struct Height {
        qreal height = 0;
        int width = 0;
        quint32 revision = 0;
        quint64 generation = 0;
        bool measured = false;
    };
    RowPaint *layoutRow(int row) const;
    qreal estimateHeight(int row) const;
    bool heightValid(const Height &h, int row) const;
    void pruneHeights() const;
    // Draws the row's steps from its painted image (made when missing), the
    // steps drawn at paint time on top.
    void paintRow(QPainter &painter, quint64 key, const RowPaint &paint, const QPointF &origin) const;
    void dropImages();
    void newGeneration();
    struct RowImage;
    RowImage *paintRowImage(quint64 key, const RowPaint &paint, qreal dpr, QPainter::RenderHints hints) const;

    MessageListModel &m_model;
    MessageListContext m_context;
    MessageListSeams m_seams;
    std::unique_ptr<MessageContentBuilder> m_builder;
    int m_width = 600;
    quint64 m_generation = 1;
    quint64 m_generationSerial = 1;
    // The looks (contexts without the conversation's name) laid out lately, with their generations.
    QList<std::pair<MessageListContext, quint64>> m_looks;
    std::optional<QString> m_revealKey;
    bool m_flash = false;
    QDate m_today = QDate::currentDate();
    QSet<QString> m_paletteOpen;
    // Heights live widgets asked for, by row key and live part.
    QHash<QString, QHash<int, qreal>> m_wantedHeights;
    // Keyed by the row's revision: unique per row and per change of it.
    // Layouts and painted images are keyed by revision and width (layoutKey):
    // the list's width follows the user list's, which differs by channel, so
    // a switch back finds the rows laid out at that width.
    static quint64 layoutKey(quint32 revision, int width) { return quint64(quint32(width)) << 32 | revision; }
    quint64 layoutKeyOf(int row) const;
    // Drops every width's layout and image of a revision.
    void dropLayouts(quint32 revision) const;
    mutable QCache<quint64, RowPaint> m_layouts{kMaxCachedLayouts};
    mutable QHash<quint32, Height> m_heights;
    mutable QHash<quint64, quint64> m_layoutStamps; // generation of the cached layout
    mutable QList<int> m_widths;                     // widths laid out at lately, newest last
    mutable quint64 m_layoutCount = 0;
    // A row's steps painted once: scrolling and repaints copy pixels instead
    // of shaping text and filling antialiased shapes again.
    struct RowImage {
        QImage image;
        QPoint offset; // of the image in row coordinates
        quint64 serial = 0;
    };
    mutable QCache<quint64, RowImage> m_images{kRowImageBudgetKb};
    mutable quint64 m_rowImagesPainted = 0;
};

// Paints one row's steps at `origin`: all, only those drawn at paint time
// (Kind::Custom), or all but those.
enum class RowOpsPass { all, custom, fixed };
void paintRowOps(QPainter &painter, const QList<RowPaintOp> &ops, const QPointF &origin,
                 RowOpsPass pass = RowOpsPass::all);
QPainterPath bubblePath(const QRectF &rect, qreal radius, qreal smallRadius, bool smallRight);
