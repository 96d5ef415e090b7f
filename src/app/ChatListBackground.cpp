/*
 * Paints a chat list's backdrop: the picture chosen for the current conversation or, while none is
 * set, loading or loaded, the theme's logo. A change of conversation, channel backgrounds or theme
 * runs the same refresh, which compares address and theme name with the last ones seen and redoes
 * only the part that differs. Pictures arrive through a callback and go to the list, while the
 * logo is drawn by a layer registered with it.
 */
#include "app/ChatListBackground.h"

#include "core/AppContainer.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/messagelist/MessageListSeams.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "settings/ThemeNotifier.h"
#include "settings/pages/ChannelBackgrounds.h"
#include "settings/pages/ThemeLogoBackgrounds.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSet>

namespace {

constexpr double kLogoOpacity = 0.38;
constexpr int kDecodeSize = 1920;

// Kept in the container rather than in one list's object, so an address that failed for one list
// is not loaded again by another.
struct FailedBackgroundImages {
    QSet<QString> addresses;
};

FailedBackgroundImages &failedBackgroundImages(AppContainer &container)
{
    return container.provide<FailedBackgroundImages>("failedBackgroundImages",
                                                     [] { return std::make_unique<FailedBackgroundImages>(); });
}

class ChatListBackground final : public QObject
{
public:
    // The list is the QObject parent, so this object dies with it and nobody else has to delete
    // it.
    ChatListBackground(AppContainer &container, MessageListView &list) : QObject(&list), m_c(container), m_list(&list)
    {
        list.addBackgroundLayer([this](QPainter &p, const QRect &area) { paintLogo(p, area); }, 0,
                                [this] { return m_logo && !m_hasImage; });
        connect(&currentConversationProvider(container), &NotifierBase::changed, this, &ChatListBackground::refresh);
        connect(&channelBackgroundsProvider(container), &NotifierBase::changed, this, &ChatListBackground::refresh);
        connect(&themeProvider(container), &NotifierBase::changed, this, &ChatListBackground::refresh);
        refresh();
    }
    ~ChatListBackground() override { delete m_logo; }

private:
    void refresh()
    {
        const QString conversation = currentConversationProvider(m_c).state().value_or(QString()).trimmed().toLower();
        QString address = channelBackgroundsProvider(m_c).backgroundFor(conversation).value_or(QString());
        // A failed address counts as no picture. After a failure m_address is empty too, so the
        // next refresh compares empty with empty and starts no new load.
        if (failedBackgroundImages(m_c).addresses.contains(address))
            address.clear();
        if (address != m_address) {
            // Set before the load starts, because the callback compares against it to tell whether
            // its picture is still wanted.
            m_address = address;
            m_hasImage = false;
            m_list->setBackgroundImage({});
            if (!address.isEmpty()) {
                QPointer<ChatListBackground> self(this);
                backgroundImagesProvider(m_c).load(address, kDecodeSize, this, [self, address](const QImage &image) {
                    // The conversation may have changed during the load; a late result, good or
                    // failed, is then dropped without touching the list or the failed set.
                    if (!self || self->m_address != address)
                        return;
                    if (image.isNull()) {
                        failedBackgroundImages(self->m_c).addresses.insert(address);
                        self->m_address.clear();
                    } else {
                        self->m_hasImage = true;
                        self->m_list->setBackgroundImage(image);
                    }
                    self->m_list->viewport()->update();
                });
            }
        }
        const QString theme = themeProvider(m_c).state().name;
        if (theme != m_logoTheme) {
            m_logoTheme = theme;
            delete m_logo;
            m_logo = nullptr;
            m_cache = {};
            QWidget *layer = festiveBackgroundForTheme(m_c, theme);
            if (auto *logo = qobject_cast<LogoLayer *>(layer)) {
                m_logo = logo;
                connect(logo, &LogoLayer::settled, this, [this] {
                    // The copy was grabbed before the logo settled; a null pixmap has size 0x0, so
                    // the next paint of a non-empty area grabs it again.
                    m_cache = {};
                    m_list->viewport()->update();
                });
            } else {
                // A layer of another type, which this class cannot draw, is freed here; deleting
                // null does nothing.
                delete layer;
            }
            m_list->viewport()->update();
        }
    }

    // The logo widget is never shown: a grab of it at the area's size is drawn.
    void paintLogo(QPainter &p, const QRect &area)
    {
        if (!m_logo)
            return;
        if (m_cache.size() != area.size()) {
            m_logo->resize(area.size());
            m_cache = m_logo->grab(QRect(QPoint(), area.size()));
        }
        p.save();
        p.setOpacity(kLogoOpacity);
        p.drawPixmap(area.topLeft(), m_cache);
        p.restore();
    }

    AppContainer &m_c;
    QPointer<MessageListView> m_list;
    QString m_address;
    bool m_hasImage = false;
    QString m_logoTheme;
    LogoLayer *m_logo = nullptr;
    QPixmap m_cache;
};

} // namespace

void installChatListBackground(AppContainer &container)
{
    messageListSeamsExtensions(container).append([](MessageListSeams &, ScreenHost &screen, MessageListView &list) {
        attachChatListBackground(screen.container(), list);
    });
}

void attachChatListBackground(AppContainer &container, MessageListView &list) { new ChatListBackground(container, list); }
