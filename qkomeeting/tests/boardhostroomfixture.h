// A room whose whiteboard program is the test host (KoMeeting_testboardhost,
// linked in as "Slatehost"), with its own store and board key; the host
// writes what it is sent to "host-report.txt" in the board's save folder.
#pragma once

#include "boardhosttestplace.h"
#include "koboardhelper.h"
#include "meetingroomdialog.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>
#include <platform/qt/qtmessagepump.h>
#include <testsupport/temphome.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

class BoardHostRoomFixture : public ::testing::Test, public ClientFixture {
protected:
    // Call from SetUp through ASSERT_NO_FATAL_FAILURE.
    void UseTestHost(const char* key)
    {
        ASSERT_TRUE(platform::InstallQtMessagePump());
        const QString bin = QString::fromStdString(km::test::binDir() + "/KoMeeting_testboardhost");
        const QString folder = QString::fromStdString(m_programs.path());
        ASSERT_TRUE(QFile::link(bin, folder + QStringLiteral("/Slatehost")));
        host.board.programFolder = folder;
        host.board.settleDelayMs = 50;
        RoomBoardBridge::ClearWhiteboardSaveFolderName();
        CGlobal::Instance().SetStoreDirectory(QString::fromStdString(m_store.path()));
        SetKey(key);
        setenv("KM_TESTHOST_SCRIPT", "", 1);
    }
    // Undoes UseTestHost and the share state the tests leave behind.
    void StopUsingTestHost()
    {
        if (!RoomBoardBridge::WhiteboardSaveFolderName().isEmpty())
            QDir(RoomBoardBridge::WhiteboardSaveFolderName()).removeRecursively();
        RoomBoardBridge::ClearWhiteboardSaveFolderName();
        ShareManager::GetInstance().Reset();
        CGlobal::Instance().SetOtherShareScreen(false);
        CKoSignalHelper::GetInstance().SetCommentRoomCode(std::string());
        SetKey("");
        unsetenv("KM_TESTHOST_SCRIPT");
        // What a started host told the board helper.
        CKoSignalHelper::GetInstance().m_cur_meeting_info.board_sdk.clear();
        CKoBoardHelper& board = CKoBoardHelper::GetInstance();
        board.SetIsAnnotate(false);
        BoardHostTestPlace::SetWhiteboardWnd(nullptr);
        board.SetOpenComments(false);
        board.SetCommentEnable(false);
    }
    static void SetKey(const char* key)
    {
        auto& info = CKoSignalHelper::GetInstance().m_requestMeetingInfo;
        std::memset(info.board_service_key, 0, sizeof info.board_service_key);
        std::strncpy(info.board_service_key, key, sizeof info.board_service_key - 1);
    }
    std::string Report() const
    {
        std::ifstream in(RoomBoardBridge::WhiteboardSaveFolderName().toStdString() + "/host-report.txt",
                         std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    km::test::TempDir m_programs;
    // What the tests' rooms are made with: the test host from m_programs.
    RoomSurroundings host;
    km::test::TempDir m_store;
};
