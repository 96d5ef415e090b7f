#pragma once

#include <QDialog>

class AppContainer;
class QVBoxLayout;
struct RadioStation;

// "Estaciones de Radio": every station with its song, a star, play, the
// station's page and its channel.
class RadioStationsList : public QDialog
{
    Q_OBJECT
public:
    explicit RadioStationsList(AppContainer &container, QWidget *parent = nullptr);
    void playStation(const RadioStation &station);

private:
    void rebuild();
    QWidget *row(const RadioStation &station);

    AppContainer &m_c;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
};

RadioStationsList *showRadioStationsList(AppContainer &container, QWidget *anchor);
