// The hub's signals that windows connect by their text, with their short
// forms, and the worker-thread signals arriving queued on the UI thread.
#include "qglobaldata.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(HubSignalTable, TextConnectionsAndShortFormsResolve)
{
    // Connected by text by the meeting room and the tool bar, or emitted in
    // their shorter form; a wrong name or parameter list fails only at run time.
    const char* const signatures[] = {
        SIGNAL(sigLayoutSelectionClick()),
        SIGNAL(sigSelectPlayScreenMode(int)),
        SIGNAL(sigSwitchDualMode(bool)),
        SIGNAL(sigAppUIMsg(int)),
        SIGNAL(sigAppUIMsg(int, void*)),
        SIGNAL(sigThreadUploadLog(QString)),
        SIGNAL(sigThreadUploadLog(QString, bool)),
        SIGNAL(sigResetSystemAuth()),
        SIGNAL(sigOpenV2Subtitle(bool)),
        SIGNAL(sigOpenV2Subtitle(bool, bool)),
        SIGNAL(sigReiseMeetingRoom()),
        SIGNAL(sigShowMainWidget(int, QString)),
        SIGNAL(sigShowSubtitleMsg(QString, QString, qlonglong, QString, QString, QString)),
        SIGNAL(sigShowMeetingCycle(QString, QString, int64_t, QString, int64_t)),
        SIGNAL(sigWBShowForJoinMeeting(QString&, QString&)),
        SIGNAL(sigEndDlgMessage(int, int)),
    };
    QObject receiver;
    for (const char* signature : signatures) {
        SCOPED_TRACE(signature);
        // SIGNAL() prefixes a code character.
        const QByteArray normal = QMetaObject::normalizedSignature(signature + 1);
        EXPECT_GE(QGlobalData::Instance()->metaObject()->indexOfSignal(normal.constData()), 0);
        QMetaObject::Connection c = QObject::connect(QGlobalData::Instance(), signature, &receiver, SLOT(deleteLater()));
        EXPECT_TRUE(bool(c));
        QObject::disconnect(c);
    }
    EXPECT_LT(QGlobalData::Instance()->metaObject()->indexOfSignal("sigAppUIMsg(QString)"), 0);
}

TEST(HubSignalTable, WorkerSignalsArriveQueuedOnTheUiThread)
{
    QGlobalData* hub = QGlobalData::Instance();
    QThread* seenOn = nullptr;
    QString searched;
    int updates = 0;
    QObject receiver;
    QObject::connect(hub, &QGlobalData::sigUpdateAttendeeWidget, &receiver, [&] {
        ++updates;
        seenOn = QThread::currentThread();
    });
    QObject::connect(hub, &QGlobalData::sigKoChatSearchUnJoinListByText, &receiver, [&](QString text) { searched = text; });
    std::thread worker([hub] {
        emit hub->sigUpdateAttendeeWidget();
        emit hub->sigKoChatSearchUnJoinListByText(QStringLiteral("张"));
    });
    worker.join();
    EXPECT_EQ(updates, 0) << "not delivered on the emitting thread";
    ASSERT_TRUE(SpinUntil([&] { return updates == 1 && !searched.isEmpty(); }));
    EXPECT_EQ(seenOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(searched, QStringLiteral("张"));
}

} // namespace
