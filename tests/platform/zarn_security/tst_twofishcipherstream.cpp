/*
 * Tests Encipher and Decipher against the Twofish reference answers, then the file path.
 * EncipherToFile writes a file, and a TwoFishCipherStream built on that file yields the plain
 * bytes through Bytes and TakeBytes, or throws a runtime_error from its constructor. A table
 * damages a written file, or the key or IV, in one way per row and checks the message. Further
 * checks show that a fresh IV changes the output and that the ToHex and FromHex helpers behave as
 * used here.
 */
#include "HexText.h"
#include "TwoFishCipher.h"
#include "TwoFishCipherStream.h"

#include <QTemporaryDir>
#include <QtTest>
#include "TestRegistry.h"

#include <fstream>

using namespace zarn_sec;

namespace {

// Copies the string's characters as raw bytes, without a terminating zero.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Replaces the file with exactly these bytes, opened in binary mode so nothing is translated.
void WriteRaw(const QString& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the stream's deciphered bytes into a string so a mismatch prints readably.
std::string StreamText(const CipherStream& stream)
{
    return {stream.Bytes().begin(), stream.Bytes().end()};
}

} // namespace

class TwoFishCipherStreamTest : public QObject {
    Q_OBJECT

private slots:
    // The Twofish authors' known-answer vectors (the ones nettle's own test suite checks).
    // One block of CBC under a zero IV is the plain block cipher, so the first cipher block
    // must equal the published answer and the round trip must give the block back.
    void publishedVectors_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("cipher");
        QTest::newRow("128-bit zero key") << "00000000000000000000000000000000"
                                          << "00000000000000000000000000000000"
                                          << "9f589f5cf6122c32b6bfec2f2ae8c35a";
        QTest::newRow("192-bit key") << "0123456789abcdeffedcba98765432100011223344556677"
                                     << "00000000000000000000000000000000"
                                     << "cfd1d2e5a9be9cdf501f13b892bd2248";
        QTest::newRow("256-bit key") << "0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff"
                                     << "00000000000000000000000000000000"
                                     << "37527be0052334b89f0cfccae87cfa20";
        QTest::newRow("256-bit zero key") << QString(64, '0') << "00000000000000000000000000000000"
                                          << "57ff739d4dc92c1bd7fc01700cc8216f";
    }
    void publishedVectors()
    {
        QFETCH(QString, key);
        QFETCH(QString, plain);
        QFETCH(QString, cipher);
        const std::vector<uint8_t> zeroIv(16, 0);
        const auto enciphered = Encipher(FromHex(key.toStdString()), zeroIv, FromHex(plain.toStdString()));
        QCOMPARE(enciphered.size(), std::size_t(64)); // the block, a full padding block, the tag
        // Only the first block is compared; the rest is the padding block and the tag.
        const std::vector<uint8_t> first(enciphered.begin(), enciphered.begin() + 16);
        // ToHex gives lowercase digits, matching the lowercase answers in the table.
        QCOMPARE(QString::fromStdString(ToHex(first)), cipher);
        // Deciphering also checks the tag and strips the padding block, leaving the original 16
        // bytes.
        QCOMPARE(Decipher(FromHex(key.toStdString()), zeroIv, enciphered), FromHex(plain.toStdString()));
    }

    // The 49-step chain of the authors' table test: every output becomes the next key
    // material, so one wrong round shows at the end.
    void chainedTableVector()
    {
        // The chain starts from a 256-bit zero key and a zero block.
        std::vector<uint8_t> key(32, 0);
        std::vector<uint8_t> plain(16, 0);
        const std::vector<uint8_t> zeroIv(16, 0);
        for (int i = 0; i < 49; ++i) {
            auto cipher = Encipher(key, zeroIv, plain);
            // Only the first cipher block is kept; the padding block and the tag are dropped.
            cipher.resize(16);
            // key <- previous plain (high half) and the plain before it (low half)
            std::copy(key.begin(), key.begin() + 16, key.begin() + 16);
            std::copy(plain.begin(), plain.end(), key.begin());
            plain = cipher;
        }
        QCOMPARE(QString::fromStdString(ToHex(plain)), QStringLiteral("37fe26ff1cf66175f5ddf4c33b97a205"));
    }

    void roundTripThroughFile_data()
    {
        QTest::addColumn<int>("length");
        // No input at all still gives one full padding block plus the tag.
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("one block less one") << 15;
        // An exact block needs a whole extra padding block: (16/16+1)*16 = 32 cipher bytes.
        QTest::newRow("exact block") << 16;
        QTest::newRow("many blocks") << 100000;
        // Large enough to be deciphered in runs side by side: every run's first block
        // chains on the run before it.
        QTest::newRow("several megabytes") << (5 << 20) + 7;
    }
    void roundTripThroughFile()
    {
        QFETCH(int, length);
        QTemporaryDir dir;
        const std::string path = dir.filePath("x.score").toStdString();
        // Fresh random material on each run, as a real caller would use.
        const auto key = RandomBytes(32);
        const auto iv = RandomBytes(16);
        std::vector<uint8_t> plain(static_cast<std::size_t>(length));
        for (std::size_t i = 0; i < plain.size(); ++i) {
            plain[i] = static_cast<uint8_t>(i * 7 + 3);
        }
        EncipherToFile(path, key, iv, plain);
        // Hidden files are listed too, so nothing written beside the target remains.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.score"}); // no temporary left
        // For 15 bytes this gives (0+1)*16+32 = 48; for 16 bytes, (1+1)*16+32 = 64.
        QCOMPARE(QFileInfo(QString::fromStdString(path)).size(), qint64((plain.size() / 16 + 1) * 16 + 32));
        TwoFishCipherStream stream(path, key, iv);
        QCOMPARE(StreamText(stream), std::string(plain.begin(), plain.end()));
        // Taken without a copy: the stream keeps nothing.
        QCOMPARE(stream.TakeBytes(), plain);
        QVERIFY(stream.Bytes().empty());
    }

    void failuresAreClear_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing file") << "missing" << "Unable to open cipher file";
        QTest::newRow("truncated to an odd size") << "truncate-odd" << "not a multiple of 16";
        QTest::newRow("truncated to the tag") << "truncate-tag" << "Cipher file is too short";
        QTest::newRow("empty file") << "empty" << "Cipher file is empty";
        QTest::newRow("wrong key") << "wrong-key" << "wrong key or damaged file";
        QTest::newRow("first block flipped") << "flip-first" << "wrong key or damaged file";
        QTest::newRow("tag flipped") << "flip-last" << "wrong key or damaged file";
        QTest::newRow("last block cut off") << "cut-block" << "wrong key or damaged file";
        QTest::newRow("short key") << "short-key" << "Cipher key must be 16, 24 or 32 bytes";
        QTest::newRow("short IV") << "short-iv" << "Cipher IV must be 16 bytes";
    }
    void failuresAreClear()
    {
        QFETCH(QString, damage);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("page.score");
        // Fixed material, so a failure here can be replayed.
        std::vector<uint8_t> key(32);
        std::vector<uint8_t> iv(16);
        for (std::size_t i = 0; i < key.size(); ++i) {
            key[i] = static_cast<uint8_t>(i * 13 + 1);
        }
        for (std::size_t i = 0; i < iv.size(); ++i) {
            iv[i] = static_cast<uint8_t>(i * 29 + 5);
        }
        // The 1000 bytes encipher to 63 blocks (1008 bytes) plus a 32-byte tag, 1040 bytes in all.
        const std::vector<uint8_t> plain = Bytes(std::string(1000, 'p'));
        EncipherToFile(path.toStdString(), key, iv, plain);
        // Reads the stored bytes back so the damage rows can change them and write them again.
        std::ifstream in(path.toStdString(), std::ios::binary);
        std::vector<uint8_t> cipher{std::istreambuf_iterator<char>(in), {}};
        in.close();

        if (damage == "missing") {
            QFile::remove(path);
        } else if (damage == "truncate-odd") {
            // This leaves 1035 bytes, which cannot be whole blocks plus a tag.
            cipher.resize(cipher.size() - 5);
            WriteRaw(path, cipher);
        } else if (damage == "truncate-tag") {
            // Only the 32 tag bytes remain, with no cipher block in front of them.
            cipher.erase(cipher.begin(), cipher.end() - 32);
            WriteRaw(path, cipher);
        } else if (damage == "empty") {
            WriteRaw(path, {});
        } else if (damage == "wrong-key") {
            // The wrong-key, short-key and short-iv rows leave the file intact and change the
            // material passed to the stream.
            key[0] ^= 0x01;
        } else if (damage == "flip-first") {
            cipher.front() ^= 0x01;
            WriteRaw(path, cipher);
        } else if (damage == "cut-block") {
            // Removes the last cipher block, just before the tag, leaving 1024 bytes. That size is
            // plausible, so only the tag can refuse it.
            cipher.erase(cipher.end() - 48, cipher.end() - 32);
            WriteRaw(path, cipher);
        } else if (damage == "flip-last") {
            // Flips the top bit of the tag's last byte.
            cipher.back() ^= 0x80;
            WriteRaw(path, cipher);
        } else if (damage == "short-key") {
            key.resize(20);
        } else if (damage == "short-iv") {
            iv.resize(8);
        }
        try {
            TwoFishCipherStream stream(path.toStdString(), key, iv);
            QFAIL("a damaged cipher file was accepted");
        } catch (const std::runtime_error& error) {
            QVERIFY2(QString::fromUtf8(error.what()).contains(expected), error.what());
        }
    }

    void sameContentDiffersUnderDifferentIv()
    {
        const auto key = RandomBytes(32);
        const auto plain = Bytes("the same archive");
        // Two random IVs must give different stored bytes for the same key and content.
        QVERIFY(Encipher(key, RandomBytes(16), plain) != Encipher(key, RandomBytes(16), plain));
    }

    void hexText()
    {
        // ToHex writes lowercase, while FromHex accepts mixed case.
        QCOMPARE(ToHex({0x00, 0xAB, 0x7F}), std::string("00ab7f"));
        QCOMPARE(FromHex("00AbFf"), (std::vector<uint8_t>{0x00, 0xAB, 0xFF}));
        // An odd number of digits and a non-hex digit both throw invalid_argument.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FromHex("abc"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, FromHex("zz"));
    }
};

CORVANE_GUILESS_TEST_CLASS(TwoFishCipherStreamTest)
#include "tst_twofishcipherstream.moc"
