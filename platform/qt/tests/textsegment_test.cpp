#include "platform/qt/textsegment.h"

#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include "platform/named.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

using platform::DecodeSegmentText;
using platform::EncodeSegmentText;
using platform::TextSegmentReceiver;
using platform::TextSegmentSender;

namespace {

// Names of this test process only: the suite's cases run in parallel and
// share one runtime folder.
QString uniqueName(const char* what)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return QStringLiteral("%1_%2_%3").arg(QString::fromUtf8(what)).arg(getpid()).arg(QString::fromUtf8(info->name()));
}

class LogLines {
public:
    platform::SegmentLogSink sink()
    {
        return [this](const QString& line) {
            std::lock_guard<std::mutex> lk(m_lock);
            m_lines << line;
        };
    }
    bool contains(const QString& part) const
    {
        std::lock_guard<std::mutex> lk(m_lock);
        for (const QString& line : m_lines)
            if (line.contains(part))
                return true;
        return false;
    }

private:
    mutable std::mutex m_lock;
    QStringList m_lines;
};

std::string childPath() { return km::test::binDir() + "/km_textsegment_child"; }

// A private runtime folder and names of this test alone.
class TextSegmentLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        segment = uniqueName("seg");
        event = uniqueName("ev");
    }

    km::test::TempHome home;
    QString segment;
    QString event;
    LogLines log;
};

} // namespace

TEST(TextSegmentFraming, BytesOfATextAsTheSegmentHoldsThem)
{
    struct Case {
        const char* what;
        QString text;
        const char* hex;
    };
    const Case cases[] = {
        {"empty JSON text: the count alone", QStringLiteral(""), "00000000"},
        {"null text", QString(), "ffffffff"},
        {"ASCII in UTF-16 big-endian", QStringLiteral("quit"), "000000080071007500690074"},
        {"Chinese in UTF-16 big-endian", QStringLiteral("会议"), "000000044f1a8bae"},
        {"outside the basic plane: a surrogate pair", QString::fromUtf8("\xF0\x9F\x98\x80"), "00000004d83dde00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = EncodeSegmentText(c.text);
        EXPECT_EQ(bytes.toHex().toStdString(), c.hex);
        QString back = QStringLiteral("sentinel");
        ASSERT_TRUE(DecodeSegmentText(bytes, back));
        EXPECT_EQ(back, c.text);
        EXPECT_EQ(back.isNull(), c.text.isNull());
    }
}

TEST(TextSegmentFraming, IncompleteFramesAreRefused)
{
    const char* const frames[] = {
        "",               // no count
        "000000",         // short count
        "0000000400",     // count larger than the data
        "0000000800710075", // half the units
    };
    for (const char* hex : frames) {
        SCOPED_TRACE(hex);
        QString text = QStringLiteral("kept");
        EXPECT_FALSE(DecodeSegmentText(QByteArray::fromHex(hex), text));
        EXPECT_EQ(text, QStringLiteral("kept"));
    }
    // Bytes after a complete text (a segment larger than its text) are ignored.
    QString text;
    EXPECT_TRUE(DecodeSegmentText(QByteArray::fromHex("0000000200710000"), text));
    EXPECT_EQ(text, QStringLiteral("q"));
}

TEST_F(TextSegmentLink, ASecondProcessReadsTheSameBytes)
{
    km::test::ChildProcess child(childPath(), {"receive", segment.toStdString(), event.toStdString(), "10000"});
    std::string line;
    ASSERT_TRUE(child.readLine(line));
    ASSERT_EQ(line, "ready");

    TextSegmentSender sender(segment, event, log.sink());
    const QString text = QStringLiteral("{\"msg\":\"加入会议\"}");
    EXPECT_EQ(sender.send(text), TextSegmentSender::Result::Signalled);
    ASSERT_TRUE(child.readLine(line));
    EXPECT_EQ(line, "text:" + text.toStdString());
    ASSERT_TRUE(child.readLine(line));
    EXPECT_EQ(line, "raw:" + EncodeSegmentText(text).toHex().toStdString());
    EXPECT_EQ(child.wait(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("sharing memory key:") + segment + QStringLiteral("; sharing memory string:") + text));
}

TEST_F(TextSegmentLink, ATextFromASecondProcessIsReceived)
{
    TextSegmentReceiver receiver(segment, event, log.sink());
    ASSERT_TRUE(receiver.createEvent());
    km::test::ChildProcess child(childPath(), {"send", segment.toStdString(), event.toStdString(), "1;会议;3"});
    std::string line;
    ASSERT_TRUE(child.readLine(line));
    EXPECT_EQ(line, "sent:0");
    ASSERT_TRUE(receiver.wait(10000));
    QString text;
    EXPECT_EQ(receiver.read(text), TextSegmentReceiver::Read::Text);
    EXPECT_EQ(text, QStringLiteral("1;会议;3"));
    EXPECT_TRUE(log.contains(QStringLiteral("string:1;会议;3")));
    // One text, one signal.
    EXPECT_FALSE(receiver.wait(0));
}

TEST_F(TextSegmentLink, ATextSentBeforeTheEventExistsIsSignalledOnceItAppears)
{
    TextSegmentSender::Options options;
    options.retryIntervalMs = 5;
    TextSegmentSender sender(segment, event, log.sink(), options);
    EXPECT_EQ(sender.send(QStringLiteral("first")), TextSegmentSender::Result::EventPending);
    // A newer text replaces the waiting one.
    EXPECT_EQ(sender.send(QStringLiteral("second")), TextSegmentSender::Result::EventPending);
    EXPECT_TRUE(sender.signalPending());

    TextSegmentReceiver receiver(segment, event, log.sink());
    ASSERT_TRUE(receiver.createEvent());
    ASSERT_TRUE(receiver.wait(10000));
    QString text;
    EXPECT_EQ(receiver.read(text), TextSegmentReceiver::Read::Text);
    EXPECT_EQ(text, QStringLiteral("second"));
    EXPECT_TRUE(km::test::waitUntil([&] { return !sender.signalPending(); }));
    EXPECT_FALSE(receiver.wait(0));
}

TEST_F(TextSegmentLink, TheRetryGivesUpAfterItsLimit)
{
    km::test::FakeClock clock;
    TextSegmentSender::Options options;
    options.retryIntervalMs = 1;
    options.retryLimitMs = 10000;
    options.clock = [&clock] { return clock.now(); };
    TextSegmentSender sender(segment, event, log.sink(), options);
    EXPECT_EQ(sender.send(QStringLiteral("late")), TextSegmentSender::Result::EventPending);
    clock.advance(9999);
    // Still trying just before the limit.
    for (int i = 0; i < 20; ++i) {
        Sleep(1);
        ASSERT_TRUE(sender.signalPending());
    }
    clock.advance(1);
    ASSERT_TRUE(km::test::waitUntil([&] { return !sender.signalPending(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("event %1 missing").arg(event)));

    TextSegmentReceiver receiver(segment, event, log.sink());
    ASSERT_TRUE(receiver.createEvent());
    Sleep(20); // several retry intervals: none may signal any more
    EXPECT_FALSE(receiver.wait(0));
    // The text itself is still there for whoever looks.
    QString text;
    EXPECT_EQ(receiver.read(text), TextSegmentReceiver::Read::Text);
    EXPECT_EQ(text, QStringLiteral("late"));
}

TEST_F(TextSegmentLink, ReadingWithoutASegmentIsLoggedAndEmpty)
{
    TextSegmentReceiver receiver(segment, event, log.sink());
    QString text = QStringLiteral("old");
    EXPECT_EQ(receiver.read(text), TextSegmentReceiver::Read::NoSegment);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("error 123 2")));
}

TEST_F(TextSegmentLink, EachTextReplacesThePreviousOne)
{
    TextSegmentReceiver receiver(segment, event, log.sink());
    ASSERT_TRUE(receiver.createEvent());
    TextSegmentSender sender(segment, event, log.sink());
    // A long text, then a short one: the segment shrinks to the new size.
    const QString texts[] = {QString(5000, QLatin1Char('x')), QStringLiteral("y"), QString(), QStringLiteral("")};
    for (const QString& sent : texts) {
        ASSERT_EQ(sender.send(sent), TextSegmentSender::Result::Signalled);
        ASSERT_TRUE(receiver.wait(10000));
        QString text = QStringLiteral("sentinel");
        ASSERT_EQ(receiver.read(text), TextSegmentReceiver::Read::Text);
        EXPECT_EQ(text, sent);
    }
}

TEST_F(TextSegmentLink, AnotherRuntimeFolderIsAnotherNamespace)
{
    km::test::TempDir otherRuntime;
    km::test::ChildProcess child("/usr/bin/env", {"XDG_RUNTIME_DIR=" + otherRuntime.path(), childPath(), "receive",
                                                  segment.toStdString(), event.toStdString(), "300"});
    std::string line;
    ASSERT_TRUE(child.readLine(line));
    ASSERT_EQ(line, "ready");
    TextSegmentSender sender(segment, event, log.sink());
    // The other folder's event is not ours to open.
    EXPECT_EQ(sender.send(QStringLiteral("secret")), TextSegmentSender::Result::EventPending);
    ASSERT_TRUE(child.readLine(line));
    EXPECT_EQ(line, "timeout");
    EXPECT_EQ(child.wait(), 2);
}

TEST_F(TextSegmentLink, ASignalDuringTheReadIsKeptForTheNextWait)
{
    TextSegmentReceiver receiver(segment, event, log.sink());
    ASSERT_TRUE(receiver.createEvent());
    TextSegmentSender sender(segment, event, log.sink());
    ASSERT_EQ(sender.send(QStringLiteral("A")), TextSegmentSender::Result::Signalled);
    ASSERT_TRUE(receiver.wait(10000));
    // B arrives after the wait returned and before the read.
    ASSERT_EQ(sender.send(QStringLiteral("B")), TextSegmentSender::Result::Signalled);
    QString text;
    ASSERT_EQ(receiver.read(text), TextSegmentReceiver::Read::Text);
    EXPECT_EQ(text, QStringLiteral("B"));
    // Its signal is not reset away: a reader that had copied A would see B next.
    EXPECT_TRUE(receiver.wait(0));
}

TEST_F(TextSegmentLink, ASegmentStillHeldByAReaderDelaysTheNextText)
{
    TextSegmentReceiver receiver(segment, event, log.sink());
    ASSERT_TRUE(receiver.createEvent());
    HANDLE held = nullptr;
    {
        TextSegmentSender::Options options;
        options.segmentWaitMs = 20;
        TextSegmentSender sender(segment, event, log.sink(), options);
        ASSERT_EQ(sender.send(QStringLiteral("first")), TextSegmentSender::Result::Signalled);
        ASSERT_TRUE(receiver.wait(0));
        // A reader that does not let go: the next text cannot get a segment
        // of its own size, nothing is written into memory of another size,
        // and the text is kept for later.
        held = OpenFileMappingW(FILE_MAP_READ, FALSE, segment.toStdWString().c_str());
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(sender.send(QStringLiteral("a longer second text")), TextSegmentSender::Result::Queued);
        EXPECT_EQ(sender.queued(), 1u);
        EXPECT_TRUE(log.contains(QStringLiteral("Could not create sharing memory, err:segment still in use,183,size:")));
        EXPECT_TRUE(log.contains(QStringLiteral("222 Could not create sharing memory")));
        EXPECT_FALSE(receiver.wait(0));
    }
    // A reader that lets go while the sender waits: the text goes through.
    TextSegmentSender::Options patient;
    patient.segmentWaitMs = 10000;
    TextSegmentSender sender(segment, event, log.sink(), patient);
    std::thread reader([held] {
        Sleep(10);
        CloseHandle(held);
    });
    EXPECT_EQ(sender.send(QStringLiteral("third")), TextSegmentSender::Result::Signalled);
    reader.join();
    ASSERT_TRUE(receiver.wait(0));
    QString text;
    ASSERT_EQ(receiver.read(text), TextSegmentReceiver::Read::Text);
    EXPECT_EQ(text, QStringLiteral("third"));
}

TEST_F(TextSegmentLink, ASecondSenderOfTheNameSendsOnceTheFirstTextWasRead)
{
    TextSegmentReceiver receiver(segment, event, log.sink());
    ASSERT_TRUE(receiver.createEvent());
    // Patient senders: a loaded machine may take a while to let go.
    TextSegmentSender::Options patient;
    patient.segmentWaitMs = 10000;
    TextSegmentSender first(segment, event, log.sink(), patient);
    TextSegmentSender second(segment, event, log.sink(), patient);
    for (int round = 0; round < 3; ++round) {
        for (TextSegmentSender* sender : {&first, &second}) {
            const QString sent = QStringLiteral("%1 of %2").arg(round).arg(sender == &first ? 1 : 2);
            // The other sender's segment goes once its text was read; the
            // send waits for that as for a reader letting go.
            ASSERT_EQ(sender->send(sent), TextSegmentSender::Result::Signalled) << sent.toStdString();
            ASSERT_TRUE(receiver.wait(10000));
            QString text;
            ASSERT_EQ(receiver.read(text), TextSegmentReceiver::Read::Text);
            EXPECT_EQ(text, sent);
        }
    }
    // Read and let go: nobody holds the segment any more.
    ASSERT_TRUE(km::test::waitUntil([&] {
        HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, segment.toStdWString().c_str());
        if (h)
            CloseHandle(h);
        return h == nullptr;
    }));
}

// No reader listens yet: the first sender's text waits for the event in the
// segment, and a second sender of the name keeps its texts until that one
// was read; the reader then gets all of them, in order.
TEST_F(TextSegmentLink, ASecondSendersTextsWaitForTheFirstToBeReadAndAreNotLost)
{
    TextSegmentSender::Options quick;
    quick.retryIntervalMs = 5;
    quick.segmentWaitMs = 20;
    TextSegmentSender first(segment, event, log.sink(), quick);
    TextSegmentSender second(segment, event, log.sink(), quick);
    const QString texts[] = {QStringLiteral("1;from the first;a"), QStringLiteral("2;from the second;b"),
                             QStringLiteral("3;the second again;c")};
    ASSERT_EQ(first.send(texts[0]), TextSegmentSender::Result::EventPending);
    EXPECT_EQ(second.send(texts[1]), TextSegmentSender::Result::Queued);
    EXPECT_EQ(second.send(texts[2]), TextSegmentSender::Result::Queued);
    EXPECT_EQ(second.queued(), 2u);

    TextSegmentReceiver receiver(segment, event, log.sink());
    ASSERT_TRUE(receiver.createEvent());
    for (const QString& sent : texts) {
        ASSERT_TRUE(receiver.wait(10000)) << "never signalled: " << sent.toStdString();
        QString text;
        ASSERT_EQ(receiver.read(text), TextSegmentReceiver::Read::Text);
        EXPECT_EQ(text, sent);
    }
    EXPECT_TRUE(km::test::waitUntil([&] { return second.queued() == 0; }));
    EXPECT_FALSE(receiver.wait(0)) << "one signal per text";
}

// A sender whose segment stays held keeps only so many texts; the one past
// that is refused, so the caller hears it was not sent.
TEST_F(TextSegmentLink, KeptTextsAreBounded)
{
    TextSegmentSender::Options quick;
    quick.segmentWaitMs = 1;
    TextSegmentSender first(segment, event, log.sink(), quick);
    TextSegmentSender second(segment, event, log.sink(), quick);
    ASSERT_EQ(first.send(QStringLiteral("unread")), TextSegmentSender::Result::EventPending);
    for (size_t i = 0; i < TextSegmentSender::kMaxQueued; ++i)
        ASSERT_EQ(second.send(QString::number(i)), TextSegmentSender::Result::Queued) << i;
    EXPECT_EQ(second.send(QStringLiteral("one too many")), TextSegmentSender::Result::WriteFailed);
    EXPECT_EQ(second.queued(), TextSegmentSender::kMaxQueued);
    EXPECT_TRUE(log.contains(QStringLiteral("text dropped")));
}

TEST(TextSegmentLog, LongTextsAreShownCutWithTheirLength)
{
    EXPECT_EQ(platform::CutForLog(QStringLiteral("short")), QStringLiteral("short"));
    EXPECT_EQ(platform::CutForLog(QString(1024, QLatin1Char('a'))), QString(1024, QLatin1Char('a')));
    EXPECT_EQ(platform::CutForLog(QString(1025, QLatin1Char('a'))),
              QString(1024, QLatin1Char('a')) + QStringLiteral("...(cut, 1025 chars)"));
    EXPECT_EQ(platform::CutForLog(QStringLiteral("abcdef"), 2), QStringLiteral("ab...(cut, 6 chars)"));
}
