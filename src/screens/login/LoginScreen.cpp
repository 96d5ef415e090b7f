/*
 * Shows the login form and keeps it in step with LoginScreenState, which holds the values and
 * handles the connection. Input handlers pass edits and clicks to the state; its change signal,
 * and those of the theme, toolkit palette and simple mode, lead to rebuild, which copies the
 * values back into the widgets. The constructor installs the hooks for dialogs and for opening the
 * chat screen, builds the widgets once, connects the signals and then starts the state. relayout
 * picks the narrow or wide arrangement from the window size, and paintEvent draws the background
 * behind it.
 */
#include "screens/login/LoginScreen.h"

#include "core/AppContainer.h"
#include "core/ui/Labels.h"
#include "core/ui/Navigator.h"
#include "core/ui/OverlayHost.h"
#include "screens/chat/ScreenHost.h"
#include "screens/login/LoginChannelPicker.h"
#include "screens/login/LoginProviders.h"
#include "screens/login/LoginScreenState.h"
#include "screens/login/LoginWidgets.h"
#include "settings/SmallPreferences.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemePalette.h"
#include "settings/ThemeToolkit.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Setting a style sheet re-polishes the widget and all it holds, even when
// the text is the same: the screen rebuilds at each step of a connection.
void restyle(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// QColor::name() gives #rrggbb without alpha, so translucent colours in the style sheets go
// through this helper: white at 0.4 becomes rgba(255,255,255,0.4).
QString rgba(const QColor &c, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The chosen palette with the window's own surface colours: under "Sistema"
// the window follows the desktop's light or dark look.
AppTheme shownTheme(AppContainer &container)
{
    // The accent colours and the name stay those of the chosen theme; only background, surface and
    // main text are replaced below.
    AppTheme theme = themeProvider(container).state();
    const QPalette palette = toolkitThemeProvider(container).state().palette;
    theme.background = toArgb(palette.color(QPalette::Window));
    theme.surface = toArgb(palette.color(QPalette::Base));
    theme.textPrimary = toArgb(palette.color(QPalette::WindowText));
    return theme;
}

const TextLook kFieldName{.px = 12};
} // namespace

LoginScreen::LoginScreen(AppContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container), m_state(new LoginScreenState(container, this))
{
    setObjectName(QStringLiteral("loginScreen"));
    QPointer<LoginScreen> self(this);
    // The state outlives neither the screen nor a replaced hook: the coroutines
    // get their values as arguments, not from the hook's captures.
    m_state->entryGate = [self] {
        return [](QPointer<LoginScreen> screen) -> QCoro::Task<std::optional<bool>> {
            if (!screen)
                co_return std::nullopt;
            // The flags and the mode are read when the gate opens, not when the hook is installed.
            // Mode 1 is the "Registrado" tab.
            LoginScreenState &s = screen->state();
            co_return co_await showEntryGateDialog(screen, s.container(), s.ageConfirmed, s.rulesAccepted, s.loginMode == 1);
        }(self);
    };
    m_state->bouncerCredentials = [self] {
        return [](QPointer<LoginScreen> screen) -> QCoro::Task<std::optional<QString>> {
            if (!screen)
                co_return std::nullopt;
            co_return co_await askBouncerCredentials(screen);
        }(self);
    };
    m_state->openChatScreen = [self] {
        if (!self)
            return;
        Navigator *nav = Navigator::of(self);
        if (!nav)
            return;
        // Built in this turn of the event loop, shown in the next: building
        // the widgets and then polishing, laying out and painting them are
        // two shorter stops of the window instead of one long one.
        auto *chat = newChatScreen(self->m_container);
        // The chat is the timer's context, so the callback is dropped if the chat is destroyed
        // first. The login screen is not captured, as it may be gone by then. If the navigator has
        // gone, nothing will show the new chat, so it is deleted here.
        QTimer::singleShot(1, chat, [chat, nav = QPointer<Navigator>(nav)] {
            if (nav)
                nav->replaceAll(chat);
            else
                chat->deleteLater();
        });
    };
    m_state->screenWidget = this;
    build();
    connect(m_state, &LoginScreenState::changed, this, &LoginScreen::rebuild);
    connect(&themeProvider(container), &NotifierBase::changed, this, &LoginScreen::rebuild);
    connect(&toolkitThemeProvider(container), &NotifierBase::changed, this, &LoginScreen::rebuild);
    connect(&simpleModeProvider(container), &NotifierBase::changed, this, &LoginScreen::rebuild);
    // Comes after build and the connections, so a change signalled during start-up finds finished
    // widgets. The rebuild after it fills the form even if nothing was signalled.
    m_state->initState();
    rebuild();
}

// The destructor body runs before the members and child widgets go, so the state is shut down
// while the screen's pieces still exist.
LoginScreen::~LoginScreen() { m_state->dispose(); }

// Runs once, from the constructor. The first page stacks the banner, the scrolling card and the
// bottom panel; the second is the full-screen connecting view. Colours and texts that depend on
// the state are left to rebuild, margins that depend on the size to relayout.
void LoginScreen::build()
{
    m_pages = new QStackedLayout(this);
    m_formPage = new QWidget(this);
    auto *page = new QVBoxLayout(m_formPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_banner = new QWidget(m_formPage);
    m_banner->setObjectName(QStringLiteral("autoConnectBanner"));
    auto *bannerRow = new QHBoxLayout(m_banner);
    m_bannerText = new QLabel(m_banner);
    bannerRow->addWidget(new QLabel(QStringLiteral("⏱"), m_banner));
    bannerRow->addWidget(m_bannerText, 1);
    auto *bannerCancel = new QPushButton(QStringLiteral("Cancelar"), m_banner);
    bannerCancel->setFlat(true);
    bannerRow->addWidget(bannerCancel);
    connect(bannerCancel, &QPushButton::clicked, this, [this] { m_state->cancelAutoConnect(); });
    page->addWidget(m_banner);

    m_scroll = new QScrollArea(m_formPage);
    m_scroll->setObjectName(QStringLiteral("loginFormArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, which lets relayout place the card by margins,
    // alignment and a maximum width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_scrollBody = new QWidget;
    m_scrollBody->setObjectName(QStringLiteral("loginFormBody"));
    // The area, its body and the viewport all have to be see-through, or they would hide the
    // picture that paintEvent draws on the screen itself.
    m_scrollBody->setAttribute(Qt::WA_TranslucentBackground);
    m_scrollBody->setStyleSheet(QStringLiteral("#loginFormBody{background:transparent;}"));
    auto *body = new QHBoxLayout(m_scrollBody);
    body->addWidget(buildCard());
    // The body already has its layout here: QScrollArea needs that before setWidget, or the
    // content stays invisible. The area takes ownership of the body.
    m_scroll->setWidget(m_scrollBody);
    m_scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(m_scroll, 1);
    // Sits outside the scroll area, so the connect button and the error text stay in view however
    // far the card is scrolled.
    page->addWidget(buildBottomPanel());
    m_pages->addWidget(m_formPage);

    m_fullConnecting = new LoginConnectingView(*m_state, LoginConnectingView::Form::FullScreen, this);
    m_pages->addWidget(m_fullConnecting);
}

QWidget *LoginScreen::buildCard()
{
    m_card = new QFrame;
    m_card->setObjectName(QStringLiteral("loginCard"));
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 70));
    m_card->setGraphicsEffect(shadow);
    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    m_cardImage = new QLabel(m_card);
    m_cardImage->setObjectName(QStringLiteral("loginBranding"));
    m_cardImage->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_cardImage);

    auto *tabs = new QHBoxLayout;
    const QString tabTexts[3] = {QStringLiteral("👤  Invitado"), QStringLiteral("🔑  Registrado"), QStringLiteral("➕  Registrarse")};
    for (int i = 0; i < 3; ++i) {
        m_tabs[i] = new QToolButton(m_card);
        m_tabs[i]->setObjectName(QStringLiteral("loginTab%1").arg(i));
        m_tabs[i]->setText(tabTexts[i]);
        m_tabs[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_tabs[i]->setMinimumHeight(38);
        connect(m_tabs[i], &QToolButton::clicked, this, [this, i] {
            // The third tab is an action, not a mode: it opens the registration and returns before
            // selectLoginMode, so this handler passes on only 0 and 1.
            if (i == 2) {
                m_state->openNickRegistration(this);
                return;
            }
            m_state->selectLoginMode(i);
        });
        tabs->addWidget(m_tabs[i]);
    }
    layout->addLayout(tabs);

    layout->addWidget(textLabel(QStringLiteral("¿Cómo te llamas?"), m_card, kFieldName));
    m_nick = new LoginTextField(m_card);
    m_nick->setObjectName(QStringLiteral("loginNick"));
    // The leading glyphs only decorate; their text names them for screen readers.
    m_nick->addAction(loginGlyphIcon(QStringLiteral("👤"), Qt::gray), QLineEdit::LeadingPosition)
        ->setText(QStringLiteral("Nick"));
    QAction *dice = m_nick->addAction(loginGlyphIcon(QStringLiteral("🎲"), Qt::gray), QLineEdit::TrailingPosition);
    dice->setToolTip(QStringLiteral("Apodo aleatorio"));
    dice->setObjectName(QStringLiteral("randomNick"));
    connect(dice, &QAction::triggered, this, [this] { m_state->fillRandomNick(); });
    // textEdited fires when the user edits, not on setText, so the values rebuild writes into the
    // fields are not reported back as edits. The other fields rely on this too.
    connect(m_nick, &QLineEdit::textEdited, this, [this](const QString &t) { m_state->editNick(t); });
    layout->addWidget(m_nick);

    // Label and field share one widget, so rebuild can hide both with a single call when the mode
    // is not 1.
    m_passwordRow = new QWidget(m_card);
    auto *pwLayout = new QVBoxLayout(m_passwordRow);
    pwLayout->setContentsMargins(0, 0, 0, 0);
    pwLayout->addWidget(textLabel(QStringLiteral("Contraseña"), m_passwordRow, kFieldName));
    m_password = new LoginTextField(m_passwordRow);
    m_password->setObjectName(QStringLiteral("loginPassword"));
    m_password->addAction(loginGlyphIcon(QStringLiteral("🔒"), Qt::gray), QLineEdit::LeadingPosition)
        ->setText(QStringLiteral("Contraseña"));
    m_eye = m_password->addAction(loginGlyphIcon(QStringLiteral("👁"), Qt::gray), QLineEdit::TrailingPosition);
    m_eye->setToolTip(QStringLiteral("Mostrar u ocultar"));
    connect(m_eye, &QAction::triggered, this, [this] { m_state->togglePasswordVisibility(); });
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString &t) { m_state->editPassword(t); });
    pwLayout->addWidget(m_password);
    layout->addWidget(m_passwordRow);

    layout->addWidget(textLabel(QStringLiteral("Canal"), m_card, kFieldName));
    // The channel field with its picker of suggested channels.
    m_picker = new LoginChannelPicker([this] { return m_state->popularChannels; }, [this] { m_state->loadPopularChannels(); },
                                      [this] { return shownTheme(m_container); }, m_card);
    // The field belongs to the picker; the screen keeps a pointer to read and write its text. A
    // pick from the list and typed text both end in editChannel.
    m_channel = m_picker->field();
    connect(m_picker, &LoginChannelPicker::channelChosen, this, [this](const QString &name) { m_state->editChannel(name); });
    connect(m_channel, &QLineEdit::textEdited, this, [this](const QString &t) { m_state->editChannel(t); });
    // Connected here and left out of the loop for the other fields further down; being in both
    // would submit twice on one Enter.
    connect(m_channel, &QLineEdit::returnPressed, this, [this] { m_state->submit(); });
    layout->addWidget(m_picker);

    m_simpleRow = new QFrame(m_card);
    m_simpleRow->setObjectName(QStringLiteral("simpleModeRow"));
    auto *simple = new QHBoxLayout(m_simpleRow);
    simple->addWidget(new QLabel(QStringLiteral("♿"), m_simpleRow));
    auto *simpleTexts = new QVBoxLayout;
    auto *simpleTitle = new QLabel(QStringLiteral("Modo Simple"), m_simpleRow);
    QFont bold = simpleTitle->font();
    bold.setBold(true);
    simpleTitle->setFont(bold);
    simpleTexts->addWidget(simpleTitle);
    auto *simpleLine = new QLabel(QStringLiteral("Interfaz ampliada para personas mayores o sin conocimientos técnicos"), m_simpleRow);
    simpleLine->setWordWrap(true);
    QFont smallFont = simpleLine->font();
    smallFont.setPixelSize(11);
    simpleLine->setFont(smallFont);
    simpleTexts->addWidget(simpleLine);
    simple->addLayout(simpleTexts, 1);
    m_simpleMode = new QCheckBox(m_simpleRow);
    m_simpleMode->setObjectName(QStringLiteral("simpleModeSwitch"));
    m_simpleMode->setAccessibleName(QStringLiteral("Modo Simple"));
    // Uses clicked, not toggled: rebuild calls setChecked, and toggled would then flip the setting
    // again. The box is set from the provider's state at each rebuild.
    connect(m_simpleMode, &QCheckBox::clicked, this, [this] { simpleModeProvider(m_container).toggle(); });
    simple->addWidget(m_simpleMode);
    layout->addWidget(m_simpleRow);

    m_moreToggle = new QToolButton(m_card);
    m_moreToggle->setObjectName(QStringLiteral("moreOptions"));
    m_moreToggle->setText(QStringLiteral("Más opciones"));
    // Whether the section is open is kept in this button, not in the login state, so a rebuild
    // leaves it as the user set it.
    m_moreToggle->setCheckable(true);
    m_moreToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_moreToggle->setArrowType(Qt::RightArrow);
    layout->addWidget(m_moreToggle);
    m_more = new QWidget(m_card);
    m_more->setObjectName(QStringLiteral("moreOptionsBody"));
    auto *more = new QVBoxLayout(m_more);
    more->setContentsMargins(8, 0, 0, 0);
    auto *genderRow = new QHBoxLayout;
    genderRow->addWidget(new QLabel(QStringLiteral("⚥ Género:"), m_more));
    const QString genderTexts[3] = {QStringLiteral("♂ Hombre"), QStringLiteral("♀ Mujer"), QStringLiteral("⚧ Otro")};
    // These letters are the values handed to the state, and rebuild compares s.gender with its own
    // copy of the array. Both copies must keep the same order as the button texts.
    const QString letters[3] = {QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("O")};
    for (int i = 0; i < 3; ++i) {
        m_genders[i] = new QToolButton(m_more);
        m_genders[i]->setObjectName(QStringLiteral("gender") + letters[i]);
        m_genders[i]->setText(genderTexts[i]);
        m_genders[i]->setCheckable(true);
        const QString letter = letters[i];
        // There is no exclusive button group; rebuild sets each button's check from the state, so
        // at most one is checked after it.
        connect(m_genders[i], &QToolButton::clicked, this, [this, letter] { m_state->setGender(letter); });
        genderRow->addWidget(m_genders[i]);
    }
    genderRow->addStretch(1);
    more->addLayout(genderRow);
    m_reconnect = new QCheckBox(QStringLiteral("Reconectar al abrir"), m_more);
    m_reconnect->setObjectName(QStringLiteral("reconnectOnOpen"));
    connect(m_reconnect, &QCheckBox::clicked, this, [this](bool on) { m_state->setAutoReconnectOnOpen(on); });
    more->addWidget(m_reconnect);
    auto *server = new QHBoxLayout;
    auto *hostBox = new QVBoxLayout;
    hostBox->addWidget(textLabel(QStringLiteral("Host"), m_more, kFieldName));
    m_host = new LoginTextField(m_more);
    m_host->setObjectName(QStringLiteral("loginHost"));
    hostBox->addWidget(m_host);
    server->addLayout(hostBox, 1);
    auto *portBox = new QVBoxLayout;
    portBox->addWidget(textLabel(QStringLiteral("Puerto"), m_more, kFieldName));
    m_port = new LoginTextField(m_more);
    m_port->setObjectName(QStringLiteral("loginPort"));
    m_port->setFixedWidth(80);
    // Only a hint for input methods such as on-screen keyboards; other characters can still be
    // typed and reach editPort as they are.
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    portBox->addWidget(m_port);
    server->addLayout(portBox);
    more->addLayout(server);
    connect(m_host, &QLineEdit::textEdited, this, [this](const QString &t) { m_state->editHost(t); });
    connect(m_port, &QLineEdit::textEdited, this, [this](const QString &t) { m_state->editPort(t); });
    // Enter in any field of the form presses "Entrar".
    for (QLineEdit *field : {m_nick, m_password, m_host, m_port})
        connect(field, &QLineEdit::returnPressed, this, [this] { m_state->submit(); });
    // Closed at the start, to match the right arrow and the unchecked button. After that the
    // toggled handler changes arrow and visibility together.
    m_more->setVisible(false);
    connect(m_moreToggle, &QToolButton::toggled, this, [this](bool open) {
        m_more->setVisible(open);
        m_moreToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    layout->addWidget(m_more);

    layout->addWidget(new QLabel(QStringLiteral("🎨 Tema:"), m_card));
    auto *strip = new QScrollArea(m_card);
    strip->setFrameShape(QFrame::NoFrame);
    // A swatch of 40 pixels plus the row's margins of 2 above and below makes 44, which leaves 8
    // to spare.
    strip->setFixedHeight(52);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_swatches = new QWidget;
    m_swatches->setObjectName(QStringLiteral("themeSwatches"));
    auto *swatchRow = new QHBoxLayout(m_swatches);
    swatchRow->setContentsMargins(2, 2, 2, 2);
    for (const AppTheme &theme : builtInThemeList()) {
        auto *swatch = new QToolButton(m_swatches);
        swatch->setObjectName(QStringLiteral("swatch:") + theme.name);
        swatch->setToolTip(theme.name);
        swatch->setFixedSize(40, 40);
        // rebuild finds the swatch's theme again through this property. A name that
        // findBuiltInTheme does not know makes it skip the swatch, which then gets no colours.
        swatch->setProperty("themeName", theme.name);
        // The theme is captured by value, since the loop's reference has ended long before a click
        // comes.
        connect(swatch, &QToolButton::clicked, this, [this, theme] { themeProvider(m_container).setTheme(theme); });
        swatchRow->addWidget(swatch);
    }
    swatchRow->addStretch(1);
    strip->setWidget(m_swatches);
    strip->setWidgetResizable(true);
    layout->addWidget(strip);
    return m_card;
}

// From top to bottom: footer links, error, notice, then the connect button or the compact
// connecting view. All of them are created here; rebuild and relayout decide which are visible.
QWidget *LoginScreen::buildBottomPanel()
{
    m_bottom = new QWidget(m_formPage);
    m_bottom->setObjectName(QStringLiteral("loginBottom"));
    m_bottom->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(m_bottom);
    layout->setSpacing(8);
    // The words compared here are the href values rebuild puts into the footer texts. A word
    // changed in one place has to change in the other, or the click does nothing.
    auto onLink = [this](const QString &link) {
        if (link == u"credits") {
            LoginSeams &seams = loginSeamsProvider(m_container);
            // Calling an empty std::function throws, so the hook is tested first. Without it a
            // toast answers, provided an overlay host is found for this screen.
            if (seams.openCredits)
                seams.openCredits(this);
            else if (OverlayHost *host = OverlayHost::of(this))
                host->showTopToastText(QStringLiteral("Función no disponible todavía"));
        } else if (link == u"themes") {
            showThemeDialog(this, m_container);
        } else if (link == u"quick") {
            m_state->quickConnect();
        }
    };
    m_footerWide = new QLabel(m_bottom);
    m_footerWide->setObjectName(QStringLiteral("footerWide"));
    m_footerTop = new QLabel(m_bottom);
    m_footerBottom = new QLabel(m_bottom);
    m_footerBottom->setObjectName(QStringLiteral("footerCompact"));
    for (QLabel *label : {m_footerWide, m_footerTop, m_footerBottom}) {
        QFont f = label->font();
        f.setPixelSize(12);
        label->setFont(f);
        label->setTextFormat(Qt::RichText);
        connect(label, &QLabel::linkActivated, this, onLink);
        layout->addWidget(label);
    }
    m_error = new QLabel(m_bottom);
    m_error->setObjectName(QStringLiteral("loginError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("background:#fdecea;color:#b71c1c;border-radius:8px;padding:8px;"));
    layout->addWidget(m_error);
    m_notice = new QLabel(m_bottom);
    m_notice->setObjectName(QStringLiteral("loginNotice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("background:#fff4e5;color:#8a4b00;border-radius:8px;padding:8px;"));
    m_notice->setVisible(false);
    layout->addWidget(m_notice);
    m_button = new QPushButton(m_bottom);
    m_button->setObjectName(QStringLiteral("loginConnect"));
    m_button->setFixedHeight(48);
    connect(m_button, &QPushButton::clicked, this, [this] { m_state->submit(); });
    layout->addWidget(m_button);
    m_compactConnecting = new LoginConnectingView(*m_state, LoginConnectingView::Form::Compact, m_bottom);
    layout->addWidget(m_compactConnecting);
    return m_bottom;
}

// Copies the whole state into the widgets whichever value changed, so a new field needs its line
// here to follow the state. The state is read through a const reference; user input travels the
// other way, through the handlers set up in the build methods.
void LoginScreen::rebuild()
{
    // A setter below can emit a signal that leads back here; the nested call returns at once and
    // the outer one finishes the work.
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    const AppTheme theme = shownTheme(m_container);
    const LoginScreenState &s = *m_state;
    const QColor primary = toQColor(theme.primary);
    const QColor textPrimary = toQColor(theme.textPrimary);
    const QColor textSecondary = toQColor(theme.textSecondary);
    const QColor background = toQColor(theme.background);

    // Connecting alone keeps the form page and swaps its button for the compact view; both flags
    // together switch to the full-screen page.
    const bool fullConnecting = s.isConnecting && s.showConnectingScreen;
    m_pages->setCurrentWidget(fullConnecting ? static_cast<QWidget *>(m_fullConnecting) : m_formPage);
    restyle(m_fullConnecting, QStringLiteral("#loginConnectingFull{background:%1;} QLabel{color:%2;}")
                                        .arg(background.name(), textPrimary.name()));
    m_fullConnecting->setAttribute(Qt::WA_StyledBackground);
    m_fullConnecting->refresh(theme);

    // Cancelling hides the banner even if the countdown still holds a number. A countdown of 0
    // still shows it, with "Conectando..." in place of the seconds.
    const bool banner = s.autoConnectCountdown && !s.autoConnectCancelled;
    m_banner->setVisible(banner);
    if (banner) {
        restyle(m_banner, QStringLiteral("#autoConnectBanner{background:%1;} QLabel,QPushButton{color:white;}").arg(rgba(primary, 0.9)));
        m_banner->setAttribute(Qt::WA_StyledBackground);
        m_bannerText->setText(*s.autoConnectCountdown >= 1
                                  ? QStringLiteral("Conectando automáticamente en %1 s...").arg(*s.autoConnectCountdown)
                                  : QStringLiteral("Conectando..."));
    }

    // One sheet on the card also styles the line edits inside it, so they need no sheets of their
    // own. The sixth value is the border of the simple mode row: the accent colour when the mode
    // is on, a faint secondary colour when it is off.
    restyle(m_card, QStringLiteral("#loginCard{background:%1;border-radius:24px;} #loginCard QLabel{color:%2;}"
                                         "QLineEdit{background:%3;color:%2;border:1px solid %4;border-radius:10px;padding:8px;}"
                                         "QLineEdit:focus{border:2px solid %5;}"
                                         "#simpleModeRow{border:1px solid %6;border-radius:12px;}"
                                         "QToolButton#moreOptions{border:none;color:%2;font-weight:bold;}")
                              .arg(rgba(background, 0.92), textPrimary.name(), toQColor(theme.surface).name(),
                                   rgba(textSecondary, 0.4), primary.name(),
                                   simpleModeProvider(m_container).state() ? primary.name() : rgba(textSecondary, 0.3)));
    for (int i = 0; i < 3; ++i) {
        const bool on = i == s.loginMode;
        restyle(m_tabs[i], on ? QStringLiteral("QToolButton{background:%1;border:1.5px solid %2;border-radius:12px;color:%2;font-weight:bold;}")
                                          .arg(rgba(primary, 0.15), primary.name())
                                    : QStringLiteral("QToolButton{background:transparent;border:1px solid %1;border-radius:12px;color:%2;}")
                                          .arg(rgba(textSecondary, 0.25), textSecondary.name()));
    }
    // setText moves the cursor to the end and clears the undo history, so it runs only when the
    // texts differ. Without the test, a letter typed in the middle of the nick would throw the
    // cursor to the end. The password, channel, host and port fields follow the same rule.
    if (m_nick->text() != s.nick)
        m_nick->setText(s.nick);
    m_passwordRow->setVisible(s.loginMode == 1);
    if (m_password->text() != s.password)
        m_password->setText(s.password);
    m_password->setEchoMode(s.obscurePassword ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setIcon(loginGlyphIcon(s.obscurePassword ? QStringLiteral("👁") : QStringLiteral("🙈"), Qt::gray));
    if (m_channel->text() != s.channel)
        m_channel->setText(s.channel);
    m_picker->refresh();
    if (m_host->text() != s.host)
        m_host->setText(s.host);
    if (m_port->text() != s.port)
        m_port->setText(s.port);
    m_simpleMode->setChecked(simpleModeProvider(m_container).state());
    const QString letters[3] = {QStringLiteral("M"), QStringLiteral("F"), QStringLiteral("O")};
    for (int i = 0; i < 3; ++i) {
        const bool on = s.gender == letters[i];
        m_genders[i]->setChecked(on);
        restyle(m_genders[i], QStringLiteral("QToolButton{border:1px solid %1;border-radius:14px;padding:4px 10px;color:%2;background:%3;}")
                                        .arg(on ? primary.name() : rgba(textSecondary, 0.4), on ? primary.name() : textPrimary.name(),
                                             on ? rgba(primary, 0.15) : QStringLiteral("transparent")));
    }
    m_reconnect->setChecked(s.autoReconnectOnOpen);
    restyle(m_reconnect, QStringLiteral("color:%1;").arg(textPrimary.name()));
    for (QToolButton *swatch : m_swatches->findChildren<QToolButton *>()) {
        const std::optional<AppTheme> t = findBuiltInTheme(swatch->property("themeName").toString());
        if (!t)
            continue;
        // Compared by name, so a theme whose name is not in the built-in list leaves the swatches
        // without a tick.
        const bool current = t->name == theme.name;
        swatch->setText(current ? QStringLiteral("✓") : QString());
        restyle(swatch, QStringLiteral("QToolButton{border-radius:20px;border:%1;color:white;font-weight:bold;"
                                             "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 %2,stop:1 %3);}")
                                  .arg(current ? QStringLiteral("3px solid white") : QStringLiteral("none"),
                                       toQColor(t->primary).name(), toQColor(t->secondary).name()));
    }

    const QString link = QStringLiteral("<a href=\"%1\" style=\"color:%2;text-decoration:none\">%3</a>");
    // The separator comes with the version, so an empty version leaves no stray dot before the
    // credits link.
    const QString version = s.appVersionText.isEmpty() ? QString() : s.appVersionText + QStringLiteral(" · ");
    const QString credits = link.arg(QStringLiteral("credits"), textSecondary.name(), QStringLiteral("Créditos y agradecimientos"));
    const QString themes = link.arg(QStringLiteral("themes"), textSecondary.name(), QStringLiteral("🎨 Ver todos los temas"));
    const QString quick = link.arg(QStringLiteral("quick"), primary.name(), QStringLiteral("⚡ Conexión rápida"));
    const QString style = QStringLiteral("<span style=\"color:%1\">").arg(textSecondary.name());
    // A full-width table with two cells pushes the links to the left and right edges within a
    // single label.
    m_footerWide->setText(QStringLiteral("<table width=\"100%\"><tr><td>") + style + version + QStringLiteral("</span>") + credits
                          + QStringLiteral("</td><td align=\"right\">") + themes + style + QStringLiteral(" · </span>") + quick
                          + QStringLiteral("</td></tr></table>"));
    m_footerTop->setText(style + version + QStringLiteral("</span>") + credits);
    m_footerBottom->setText(QStringLiteral("<table width=\"100%\"><tr><td>") + themes + QStringLiteral("</td><td align=\"right\">")
                            + quick + QStringLiteral("</td></tr></table>"));
    m_error->setVisible(s.errorMessage.has_value());
    m_error->setText(s.errorMessage.value_or(QString()));
    // An error takes precedence: the notice stays hidden until the error is cleared.
    m_notice->setVisible(s.noticeMessage.has_value() && !s.errorMessage);
    m_notice->setText(s.noticeMessage.value_or(QString()));
    m_button->setVisible(!s.isConnecting);
    m_button->setText(s.loginMode == 1 ? QStringLiteral("Conectar") : QStringLiteral("Entrar"));
    restyle(m_button, QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;font-size:16px;font-weight:bold;}"
                                           "QPushButton:hover{background:%2;}")
                                .arg(primary.name(), primary.lighter(115).name()));
    m_compactConnecting->setVisible(s.isConnecting);
    m_compactConnecting->refresh(theme);
    restyle(m_bottom, QStringLiteral("#loginBottom{background:%1;border-top:1px solid %2;}")
                                .arg(background.name(), rgba(primary, 0.25)));
    relayout();
    m_rebuilding = false;
    // Asks for a repaint of the screen's own background, which paintEvent fills with a theme
    // colour in narrow windows.
    update();
}

// Works from the current size alone. From 600 pixels up, the card goes right if the form has at
// least 900, a window of 964 with 32 on each side, or if the window is wide and short. At 900x600
// it is: 1.3 * 600 = 780 is below 900, and 600 is below 720. At 900x800 it is not, and the form's
// 836 is too narrow, so the card fills the width and carries the picture itself.
void LoginScreen::relayout()
{
    const int w = width();
    const int h = std::max(1, height());
    m_compact = w < 600;
    const bool wideShort = w > 1.3 * h && h < 720;
    const int side = m_compact ? 16 : 32;
    // Compact is tested first, so a 500x300 window gets 8 although it also counts as wide and
    // short.
    const int top = m_compact ? 8 : wideShort ? 20 : 60;
    const int formWidth = w - 2 * side;
    m_cardRight = !m_compact && (formWidth >= 900 || wideShort);
    m_imageInCard = !m_cardRight;
    auto *body = static_cast<QHBoxLayout *>(m_scrollBody->layout());
    body->setContentsMargins(side, top, m_cardRight ? side + 24 : side, 12);
    if (m_cardRight) {
        m_card->setMaximumWidth(520);
        body->setAlignment(m_card, Qt::AlignRight | Qt::AlignTop);
    } else {
        // Lifts the limit of 520 left by an earlier pass with the card on the right; otherwise the
        // card would stay narrow after a resize.
        m_card->setMaximumWidth(QWIDGETSIZE_MAX);
        body->setAlignment(m_card, Qt::AlignTop);
    }
    m_cardImage->setVisible(m_imageInCard);
    if (m_imageInCard) {
        // The 40 is the card's own margin, 20 on each side. In a window 500 wide the form has 468
        // and the picture 428; 428 * 9 / 16 gives 240, which the compact limit cuts to 200.
        const int imageWidth = std::max(100, (m_cardRight ? 520 : formWidth) - 40);
        const int imageHeight = std::clamp(imageWidth * 9 / 16, 90, m_compact ? 200 : 260);
        m_cardImage->setPixmap(loginBrandingPixmap(QSize(imageWidth, imageHeight)));
    }
    // Either the wide label or the compact pair is visible, not both. rebuild fills all three, so
    // a resize can switch between them without new texts.
    m_footerWide->setVisible(!m_compact);
    m_footerTop->setVisible(m_compact);
    m_footerBottom->setVisible(m_compact);
    m_bottom->layout()->setContentsMargins(m_compact ? 16 : 24, 10, m_compact ? 16 : 24, 12);
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The size affects the arrangement only, so texts and style sheets are not rebuilt while the
    // window is being dragged.
    relayout();
}

// Relies on m_compact and m_cardRight as the last relayout left them, so the backdrop matches the
// arrangement of the card.
void LoginScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_compact) {
        p.fillRect(rect(), toQColor(shownTheme(m_container).background));
        return;
    }
    // Wider windows: the branding picture covers the whole background.
    // With the card on the right the words sit in the free left part.
    const QRect free = m_cardRight ? QRect(0, 0, std::max(1, m_card->geometry().left()), height()) : QRect();
    // The picture is cached and made again only when the window size or the free area changes. The
    // area is part of the test because the card's left edge can move while the window keeps its
    // size.
    if (m_backdrop.size() != size() || m_backdropArea != free) {
        m_backdrop = loginBrandingPixmap(size(), free);
        m_backdropArea = free;
    }
    p.drawPixmap(0, 0, m_backdrop);
}
