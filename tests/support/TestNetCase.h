#pragma once

// A test object on the local network. Its initTestCase loads the shared
// network (every case skips without one), or starts a network of the test's
// own when it takes daemons down; then setUp() runs. Its cleanupTestCase
// runs tearDown() and stops that own network.

#include "TestEnv.h"
#include "TestNet.h"
#include "TestNetDrive.h"

#include <QObject>

#include <memory>

class TestNetCase : public QObject
{
    Q_OBJECT
public:
    // `ownNetwork` names the network of the test's own; empty: the shared one.
    explicit TestNetCase(QString ownNetwork = {}) : m_ownNetwork(std::move(ownNetwork)) {}

protected:
    virtual void setUp() {}
    virtual void tearDown() {}
    // A raw client registered as `nick` over TLS, an IRC operator when
    // `oper`; null when either fails.
    std::unique_ptr<RawIrcClient> client(const QString &nick, bool oper = false) const;

    TestEnv m_env;
    TestNet m_net;
    QString m_suffix;
    PrivateTestNet m_private; // the own network, when there is one

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

private:
    QString m_ownNetwork;
};
