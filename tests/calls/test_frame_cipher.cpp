/*
 * Exercises FrameCipher and the link helpers of CallRules with fixed inputs, without media or a
 * network. Data tables feed most tests: a frame is sealed, compared with its plain form and opened
 * again, or changed in one way and expected to fail for a given reason. The checks rely on a
 * sealed layout of clear header, encrypted rest, tag and nonce, whose growth over the plain frame
 * is always FrameCipher::overhead. The link tests put a key into a link, read it back and check
 * that the room name survives.
 */
#include "calls/CallRules.h"
#include "calls/FrameCipher.h"
#include "rendering/MessageContent.h"

#include <QTest>

// The sealed frame format: what stays in clear, what a wrong key, a cut or a
// changed byte does, and how the key rides in an invitation link.
class TestFrameCipher : public QObject
{
    Q_OBJECT

    static QByteArray key() { return QByteArray::fromHex("00112233445566778899aabbccddeeff"); }
    // Byte i gets i * 7 + 3 cut to a char, so the content is the same on each run. Byte 0 is then
    // replaced by first, whose lowest bit tells a VP8 key frame (0x50, clear) from a delta frame
    // (0x51, set).
    static QByteArray frame(char first, int size)
    {
        QByteArray f(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            f[i] = char(i * 7 + 3);
        if (size > 0)
            f[0] = first;
        return f;
    }

private Q_SLOTS:
    void sealedFramesKeepTheirHeaderInClear_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<QByteArray>("plain");
        // Number of leading bytes that seal must leave unchanged; for VP8 it includes the RTP
        // payload descriptor.
        QTest::addColumn<int>("clear");
        // One descriptor byte plus the 10-byte header of a VP8 key frame: 1 + 10 = 11. A delta
        // frame's header has 3 bytes, so the next row expects 1 + 3 = 4.
        QTest::newRow("vp8 key frame start") << int(FrameCodec::vp8) << QByteArray("\x10", 1) + frame(char(0x50), 400) << 11;
        QTest::newRow("vp8 delta frame start") << int(FrameCodec::vp8) << QByteArray("\x10", 1) + frame(char(0x51), 120) << 4;
        // Without the start bit 0x10, or with a partition index other than 0 as in the next row,
        // no frame header follows. Only the descriptor stays clear, although the byte after it
        // looks like a key frame.
        QTest::newRow("vp8 rest of a frame") << int(FrameCodec::vp8) << QByteArray("\x00", 1) + frame(char(0x50), 300) << 1;
        QTest::newRow("vp8 later partition") << int(FrameCodec::vp8) << QByteArray("\x11", 1) + frame(char(0x50), 300) << 1;
        // 0x90 announces extensions and 0x80 a picture ID, which takes two bytes because the top
        // bit of 0x81 is set: 4 + 10 = 14.
        QTest::newRow("vp8 long picture id") << int(FrameCodec::vp8) << QByteArray("\x90\x80\x81\x23", 4) + frame(char(0x50), 300) << 14;
        // 0xe0 announces three extension fields of one byte each here: a 5-byte descriptor plus 3
        // for the delta frame is 8.
        QTest::newRow("vp8 all extensions") << int(FrameCodec::vp8) << QByteArray("\x90\xe0\x05\x07\x20", 5) + frame(char(0x51), 300) << 8;
        // A key frame start would keep 11 bytes clear but only 7 exist, so nothing is left to
        // encrypt.
        QTest::newRow("vp8 shorter than its header") << int(FrameCodec::vp8) << QByteArray("\x10", 1) + frame(char(0x50), 6) << 7;
        QTest::newRow("opus") << int(FrameCodec::opus) << frame(char(0x78), 80) << 1;
        QTest::newRow("opus empty") << int(FrameCodec::opus) << QByteArray() << 0;
    }
    void sealedFramesKeepTheirHeaderInClear()
    {
        QFETCH(int, codec);
        QFETCH(QByteArray, plain);
        QFETCH(int, clear);
        const FrameCipher cipher(key());
        const std::optional<QByteArray> sealed = cipher.seal(FrameCodec(codec), plain);
        // QVERIFY leaves the test on failure, so the dereferences below run only when there is a
        // value.
        QVERIFY(sealed);
        QCOMPARE(sealed->size(), plain.size() + FrameCipher::overhead);
        QCOMPARE(sealed->left(clear), plain.left(clear));
        // A few encrypted bytes could equal the plain ones by chance, and none at all would always
        // be equal, so short remainders are not compared.
        if (plain.size() - clear >= 8)
            QVERIFY(sealed->mid(clear, plain.size() - clear) != plain.mid(clear));
        // Starts at a wrong value, so the check for none passes only if open writes its result.
        FrameCipher::Failure why = FrameCipher::Failure::forged;
        QCOMPARE(cipher.open(FrameCodec(codec), *sealed, &why), std::optional<QByteArray>(plain));
        QCOMPARE(why, FrameCipher::Failure::none);
        // Each frame has its own nonce: the same frame never seals the same way twice.
        QVERIFY(cipher.seal(FrameCodec(codec), plain) != sealed);
    }

    void badFramesDoNotOpen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("failure");
        QTest::newRow("shorter than tag and nonce") << "truncate" << int(FrameCipher::Failure::truncated);
        // One byte less is still longer than the overhead, so this is not truncated; the bytes at
        // the end no longer line up as tag and nonce.
        QTest::newRow("last byte cut") << "cut" << int(FrameCipher::Failure::forged);
        QTest::newRow("clear header changed") << "header" << int(FrameCipher::Failure::forged);
        QTest::newRow("body changed") << "body" << int(FrameCipher::Failure::forged);
        QTest::newRow("tag changed") << "tag" << int(FrameCipher::Failure::forged);
        QTest::newRow("nonce changed") << "nonce" << int(FrameCipher::Failure::forged);
        QTest::newRow("other key") << "key" << int(FrameCipher::Failure::forged);
        // With 201 bytes the plain frame is long enough to be tried, so it has to fail on
        // authentication and not on length.
        QTest::newRow("plain frame") << "plain" << int(FrameCipher::Failure::forged);
    }
    void badFramesDoNotOpen()
    {
        QFETCH(QString, change);
        QFETCH(int, failure);
        const QByteArray plain = QByteArray("\x10", 1) + frame(char(0x51), 200);
        const FrameCipher cipher(key());
        QByteArray sealed = *cipher.seal(FrameCodec::vp8, plain);
        // The plain frame has 1 + 200 bytes, so the tag starts at index 201. Only the first 4
        // bytes are clear, which puts index 50 in the encrypted part.
        const qsizetype tagAt = plain.size();
        // sealed[2] is the frame's second byte, in clear but authenticated.
        if (change == QLatin1String("truncate"))
            sealed = sealed.left(FrameCipher::overhead - 1);
        else if (change == QLatin1String("cut"))
            sealed.chop(1);
        else if (change == QLatin1String("header"))
            sealed[2] = char(sealed[2] ^ 0x01);
        else if (change == QLatin1String("body"))
            sealed[50] = char(sealed[50] ^ 0x80);
        else if (change == QLatin1String("tag"))
            sealed[tagAt + 3] = char(sealed[tagAt + 3] ^ 0x10);
        else if (change == QLatin1String("nonce"))
            sealed[sealed.size() - 1] = char(sealed[sealed.size() - 1] ^ 0x01);
        else if (change == QLatin1String("plain"))
            sealed = plain;
        // The other key has a valid length, so the failure comes from the mismatch and not from an
        // unusable cipher.
        const FrameCipher opener(change == QLatin1String("key") ? QByteArray(16, 'k') : key());
        FrameCipher::Failure why = FrameCipher::Failure::none;
        QCOMPARE(opener.open(FrameCodec::vp8, sealed, &why), std::nullopt);
        QCOMPARE(int(why), failure);
    }

    void keysOfAnotherLengthSealNothing()
    {
        // None, one byte too few and twice the length: construction still succeeds, and isValid
        // and seal report the problem.
        for (const QByteArray &k : {QByteArray(), QByteArray(15, 'a'), QByteArray(32, 'a')}) {
            const FrameCipher cipher(k);
            QVERIFY(!cipher.isValid());
            QCOMPARE(cipher.seal(FrameCodec::opus, frame(1, 40)), std::nullopt);
        }
        const QByteArray a = FrameCipher::drawKey();
        QCOMPARE(a.size(), FrameCipher::keyBytes);
        QVERIFY(FrameCipher::drawKey() != a);
    }

    void theKeyRidesInTheLinksFragment_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("key"); // hex; empty: none
        // Has a query before the # and a room field after it, so appended text lands in the
        // fragment.
        const QString base = QStringLiteral("https://chat.example/?guest=1#/video?room=parlavox-private-1-ab");
        QTest::newRow("invitation") << base + "&key=00112233445566778899aabbccddeeff" << QByteArray("00112233445566778899aabbccddeeff");
        QTest::newRow("capitals") << base + "&key=00112233445566778899AABBCCDDEEFF" << QByteArray("00112233445566778899aabbccddeeff");
        QTest::newRow("none") << base << QByteArray();
        // Browsers send the query to the server but not the fragment, so a key in the query must
        // not count.
        QTest::newRow("before the fragment")
            << "https://chat.example/?key=00112233445566778899aabbccddeeff#/video?room=x" << QByteArray();
        QTest::newRow("short") << base + "&key=00112233" << QByteArray();
        // QByteArray::fromHex skips characters that are not hex digits, so decoding alone would
        // give 15 bytes here instead of an error.
        QTest::newRow("not hex") << base + "&key=zz112233445566778899aabbccddeeff" << QByteArray();
        // The field name ends in "key", which a plain search for "key=" would take for the real
        // field.
        QTest::newRow("other field") << base + "&monkey=00112233445566778899aabbccddeeff" << QByteArray();
        QTest::newRow("no room") << "https://chat.example/#key=00112233445566778899aabbccddeeff" << QByteArray("00112233445566778899aabbccddeeff");
    }
    void theKeyRidesInTheLinksFragment()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, key);
        // An empty expected column decodes to an empty array, which compares equal to a null one,
        // so "no key" may be either.
        QCOMPARE(CallRules::frameKeyOfLink(link), QByteArray::fromHex(key));
    }

    void aKeyedLinkStillNamesItsRoom()
    {
        const QString guest = QStringLiteral("https://chat.example/?guest=1#/video?room=parlavox-private-1-ab");
        const QString keyed = CallRules::linkWithFrameKey(guest, key());
        QCOMPARE(keyed, guest + QStringLiteral("&key=00112233445566778899aabbccddeeff"));
        QCOMPARE(parseVideoRoomLink(keyed, QStringLiteral("video.example")), QStringLiteral("parlavox-private-1-ab"));
        QCOMPARE(CallRules::frameKeyOfLink(keyed), key());
        // Without a key the link must come back unchanged, with no empty key field.
        QCOMPARE(CallRules::linkWithFrameKey(guest, QByteArray()), guest);
        // A link that has no fragment yet gets one, so the separator is # here and & above.
        QCOMPARE(CallRules::linkWithFrameKey(QStringLiteral("https://video.example/sala"), key()),
                 QStringLiteral("https://video.example/sala#key=00112233445566778899aabbccddeeff"));
    }
};

QTEST_GUILESS_MAIN(TestFrameCipher)
#include "test_frame_cipher.moc"
