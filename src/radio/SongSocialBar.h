#pragma once

#include "radio/SongSocial.h"

#include <QDialog>
#include <QWidget>

#include <array>
#include <memory>

class AppContainer;
class PollVoteCard;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class SongReactionButton;

// Under the radio strip in the radio and main channels: six reactions to the
// song on air, "Votar la siguiente" for the DJ and operators, and the vote
// card while a poll exists. Takes no space with no song and no poll.
class SongSocialBar : public QWidget
{
    Q_OBJECT
public:
    struct Inputs {
        OndinaSongSocial &social;
        Clock &clock;
        StateNotifier<std::optional<QString>> &current;
        StateNotifier<RadioStatusState> &radioStatus;
        NotifierBase *connection = nullptr; // rebuilds on connect and disconnect
    };
    static constexpr int kTickMs = 1000;
    static constexpr int kTagsCheckMs = 2000;

    explicit SongSocialBar(Inputs inputs, QWidget *parent = nullptr);
    explicit SongSocialBar(AppContainer &container, QWidget *parent = nullptr);
    ~SongSocialBar() override;

    void rebuild();
    QLabel *caption() const { return m_caption; }
    QList<SongReactionButton *> reactionButtons() const;
    QPushButton *startPollButton() const { return m_startPoll; }
    PollVoteCard *voteCard() const { return m_card; }
    bool tickerRunning() const;
    bool tagsCheckRunning() const;

private:
    void setTicker(bool on);
    void setTagsCheck(bool on);

    Inputs m_in;
    QWidget *m_reactions = nullptr;
    QLabel *m_caption = nullptr;
    std::array<SongReactionButton *, 6> m_buttons{};
    QPushButton *m_startPoll = nullptr;
    PollVoteCard *m_card = nullptr;
    std::unique_ptr<ClockTimer> m_ticker;
    std::unique_ptr<ClockTimer> m_tagsCheck;
};

// The poll dialog: up to four options (the first from what plays next), a
// duration of 1, 2, 3 or 5 minutes, the error of a refused start inside it.
class PollDialog : public QDialog
{
    Q_OBJECT
public:
    PollDialog(OndinaSongSocial &social, const std::optional<RadioStatus> &status, QWidget *parent = nullptr);
    QLineEdit *field(int i) const { return m_fields.at(i); }
    void chooseMinutes(int minutes);
    int minutes() const { return m_minutes; }
    QLabel *errorLabel() const { return m_error; }
    void launch();

private:
    OndinaSongSocial &m_social;
    std::array<QLineEdit *, 4> m_fields{};
    QButtonGroup *m_durations = nullptr;
    int m_minutes = 2;
    QLabel *m_error = nullptr;
};

// Opens the poll dialog over `parent`; it deletes itself when closed.
PollDialog *showPollDialog(QWidget *parent, OndinaSongSocial &social, const std::optional<RadioStatus> &status);
