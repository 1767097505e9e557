// The OSC server's error lines: escaped so no received byte can act on the terminal, and a few
// a second with the count of the rest, on a clock the test moves.
#include "OscErrorLines.h"

#include <QtTest>
#include "TestRegistry.h"

#include <sstream>
#include <string>

using zarn::osc::EscapeForTerminal;
using zarn::osc::OscErrorLines;
using namespace std::chrono_literals;

class TestOscErrorLines : public QObject
{
    Q_OBJECT

private slots:
    void escapes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("shown");
        const auto b = [](std::string_view s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); };
        using namespace std::string_view_literals;
        QTest::newRow("plain") << b("/zarn/song/12/play") << b("/zarn/song/12/play");
        QTest::newRow("controls") << b("a\x1b[2Jb\r\n\t\x07\0z"sv) << b("a\\x1b[2Jb\\x0d\\x0a\\x09\\x07\\x00z");
        QTest::newRow("delete") << b("x\x7fy") << b("x\\x7fy");
        QTest::newRow("backslash cannot forge an escape") << b("\\x1b") << b("\\\\x1b");
        QTest::newRow("UTF-8 stays") << b("Caf\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x8e\xb5") << b("Caf\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x8e\xb5");
        QTest::newRow("C1 control U+009B") << b("\xc2\x9b" "31m") << b("\\xc2\\x9b31m");
        QTest::newRow("lone C1 byte") << b("\x9b" "31m") << b("\\x9b31m");
        QTest::newRow("not UTF-8") << b("\xff\xfe") << b("\\xff\\xfe");
        QTest::newRow("overlong slash") << b("\xc0\xaf") << b("\\xc0\\xaf");
        QTest::newRow("surrogate") << b("\xed\xa0\x80") << b("\\xed\\xa0\\x80");
        QTest::newRow("past U+10FFFF") << b("\xf4\x90\x80\x80") << b("\\xf4\\x90\\x80\\x80");
        QTest::newRow("cut short at the end") << b("ok\xe2\x99") << b("ok\\xe2\\x99");
    }

    void escapes()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, shown);
        QCOMPARE(QByteArray::fromStdString(EscapeForTerminal(text.toStdString())), shown);
    }

    void aFewLinesASecondThenTheirCount()
    {
        std::ostringstream out;
        OscErrorLines::Clock::time_point now{};
        OscErrorLines lines(out, [&now] { return now; });
        const int limit = OscErrorLines::kLinesPerSecond;

        for (int i = 0; i < limit + 3; ++i)
            lines.Write("bad " + std::to_string(i));
        std::string expected;
        for (int i = 0; i < limit; ++i)
            expected += "bad " + std::to_string(i) + "\n";
        QCOMPARE(out.str(), expected);

        // The count waits for the end of its second, and says how long that is.
        now += 400ms;
        QCOMPARE(lines.ReportSuppressed(), OscErrorLines::Clock::duration(600ms));
        QCOMPARE(out.str(), expected);
        now += 600ms;
        QCOMPARE(lines.ReportSuppressed(), OscErrorLines::Clock::duration::zero());
        expected += "3 more OSC errors were not written (at most " + std::to_string(limit) + " a second).\n";
        QCOMPARE(out.str(), expected);
        QCOMPARE(lines.ReportSuppressed(), OscErrorLines::Clock::duration::zero());
        QCOMPARE(out.str(), expected);

        // A new second writes again; a line left out then is counted before the next second's
        // first line, if no report came between.
        for (int i = 0; i < limit + 1; ++i)
            lines.Write("again", "\n\n");
        for (int i = 0; i < limit; ++i)
            expected += "again\n\n";
        now += 1500ms;
        lines.Write("later");
        expected += "1 more OSC error was not written (at most " + std::to_string(limit) + " a second).\nlater\n";
        QCOMPARE(out.str(), expected);
        QCOMPARE(lines.ReportSuppressed(), OscErrorLines::Clock::duration::zero());
    }
};

CORVANE_GUILESS_TEST_CLASS(TestOscErrorLines)
#include "tst_osc_error_lines.moc"
