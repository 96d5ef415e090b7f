/*
 * Brings a network up before setUp() and takes it down after tearDown(), so both hooks of a
 * derived test can still talk to it.
 */
#include "TestNetCase.h"

#include <QTest>

void TestNetCase::initTestCase()
{
    m_suffix = TestNet::runSuffix();
    if (m_ownNetwork.isEmpty()) {
        m_net = TestNet::load();
        if (!m_net.valid())
            QSKIP(qPrintable(QStringLiteral("sin red de prueba: ") + m_net.error));
    } else {
        const QString error = m_private.start(m_ownNetwork);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_net = m_private.net();
    }
    setUp();
}

void TestNetCase::cleanupTestCase()
{
    // Qt Test calls this even when initTestCase() skipped or failed, so tearDown() must cope with
    // setUp() never having run.
    tearDown();
    // Does nothing on the shared network: without a start() there is no folder to stop.
    m_private.stop();
}

std::unique_ptr<RawIrcClient> TestNetCase::client(const QString &nick, bool oper) const
{
    auto c = std::make_unique<RawIrcClient>();
    if (!c->connect(m_net.host, m_net.tlsPort, true, m_net.caFile) || !c->registerAs(nick))
        return nullptr;
    if (oper) {
        c->send(QStringLiteral("OPER ") + m_net.operName + u' ' + m_net.operPass);
        if (c->waitFor(anyCase(QStringLiteral(" 381 "))).isEmpty())
            return nullptr;
    }
    return c;
}
