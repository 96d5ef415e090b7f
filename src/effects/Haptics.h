#pragma once

// Short tactile signals of the platform. Linux desktops have none, so the
// platform form does nothing; tests put a recording one in the container.

#include <QList>

class AppContainer;

class Haptics
{
public:
    enum class Kind { Heavy, Medium, Light };
    virtual ~Haptics() = default;
    // Errors never reach the caller.
    virtual void tryPlatformFeedback(Kind kind) = 0;
};

class PlatformHaptics final : public Haptics
{
public:
    void tryPlatformFeedback(Kind) override {}
};

class RecordingHaptics final : public Haptics
{
public:
    void tryPlatformFeedback(Kind kind) override { recorded.append(kind); }
    QList<Kind> recorded;
};

Haptics &hapticsProvider(AppContainer &container);
