// Tool selections, video priority and the audio preferences.
#include <gtest/gtest.h>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/kortchelper.h"
#include "rtcrecordingengine.h"
#include "testenv.h"
#include "testhooks.h"

namespace {

// Starts the middle layer on a private home and program folder and checks which tool selections
// and audio preferences it loads, saves and hands to the recording engine. The tests set values
// through CGlobal, then look at the stored text in the ini file or call Restart() and compare the
// members of the new instance. That way a value counts as saved only if it came back from disk.
// The last test feeds JSON rules to ParseAudioAlg and follows the level they leave behind.
class ToolsTest : public ::testing::Test, public MiddleLayerFixture {
protected:
    QString SwitchFile() const { return ProgramUserData(QStringLiteral("sys_swtich_cfg.ini")); }
    // Flushes before the reset, so that the new instance finds what the old one saved. Tests go on
    // with the returned reference, not with the one from before.
    CGlobal& Restart()
    {
        CGlobal::FlushSettings();
        komeeting_test::ResetGlobal();
        return Start();
    }
};

TEST_F(ToolsTest, EmptyFileGivesToolAndAudioDefaults)
{
    CGlobal& g = Start();
    // Same order as the members below: entries 0 to 7 are the WB ones, 8 to 15 the Note ones. The
    // two sets differ in their colour defaults: pen, light and shape colour are 0 for WB and 2 for
    // Note.
    const int expected[] = {3, 2, 0, 0, 0, 0, 2, 0, 3, 2, 2, 0, 2, 0, 2, 2};
    const int actual[] = {g.m_iWBToolType,       g.m_iWBPenWIdx,     g.m_iWBPenColorIdx,   g.m_iWBLightWIdx,
                          g.m_iWBLightColorIdx,  g.m_iWBShapeIdx,    g.m_iWBShapeWIdx,     g.m_iWBShapeColorIdx,
                          g.m_iNoteToolType,     g.m_iNotePenWIdx,   g.m_iNotePenColorIdx, g.m_iNoteLightWIdx,
                          g.m_iNoteLightColorIdx, g.m_iNoteShapeIdx, g.m_iNoteShapeWIdx,   g.m_iNoteShapeColorIdx};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(actual[i], expected[i]) << "tool entry " << i;
    EXPECT_TRUE(g.m_bOpenAINS);
    EXPECT_FALSE(g.m_bShowAINS);
    // -999 together with the cleared stored flag marks a choice that was never saved; a saved
    // "off" reads as 0, as the round trip below shows.
    EXPECT_EQ(g.m_iOpenAudioEnhance, -999);
    EXPECT_FALSE(g.m_bAudioEnhanceStored);
    EXPECT_TRUE(g.m_bAudioEnablePersonal);
    EXPECT_EQ(g.m_iAudioEnhanceLevel, 2);
    // The level reaches the engine when the engine is first needed.
    CKoRTCHelper::GetInstance().rtc_engine();
    ASSERT_NE(RecordingEngine::Current(), nullptr);
    EXPECT_EQ(RecordingEngine::Current()->LastCall("SetAudioEnhancementLevel"), "SetAudioEnhancementLevel(2)");
}

TEST_F(ToolsTest, SelectionsAreWrittenAsDecimalTextAndReadBack)
{
    CGlobal& g = Start();
    // Each value differs from its default in the test above, so a selection that was not written
    // cannot pass by falling back to the default.
    g.SaveWBToolSel(5);
    g.SaveWBPenSel(1, 6);
    g.SaveWBLightSel(3, 4);
    g.SaveWBShapeSel(2, 1, 9);
    g.SaveNoteToolSel(7);
    g.SaveNotePenSel(4, 5);
    g.SaveNoteLightSel(1, 1);
    g.SaveNoteShapeSel(3, 3, 8);
    EXPECT_EQ(ReadIni(SwitchFile(), QStringLiteral("WBTool/WBShapeColorIdx")).toString(), QStringLiteral("9"));

    CGlobal& r = Restart();
    EXPECT_EQ(r.m_iWBToolType, 5);
    EXPECT_EQ(r.m_iWBPenWIdx, 1);
    EXPECT_EQ(r.m_iWBPenColorIdx, 6);
    EXPECT_EQ(r.m_iWBLightWIdx, 3);
    EXPECT_EQ(r.m_iWBLightColorIdx, 4);
    EXPECT_EQ(r.m_iWBShapeIdx, 2);
    EXPECT_EQ(r.m_iWBShapeWIdx, 1);
    EXPECT_EQ(r.m_iWBShapeColorIdx, 9);
    EXPECT_EQ(r.m_iNoteToolType, 7);
    EXPECT_EQ(r.m_iNotePenWIdx, 4);
    EXPECT_EQ(r.m_iNotePenColorIdx, 5);
    EXPECT_EQ(r.m_iNoteLightWIdx, 1);
    EXPECT_EQ(r.m_iNoteLightColorIdx, 1);
    EXPECT_EQ(r.m_iNoteShapeIdx, 3);
    EXPECT_EQ(r.m_iNoteShapeWIdx, 3);
    EXPECT_EQ(r.m_iNoteShapeColorIdx, 8);
}

TEST_F(ToolsTest, NonNumericToolTextReadsAsZero)
{
    // Written before Start(), which loads the file. A missing key gives the default 3, but text
    // that is no number gives 0.
    WriteProgramIni(QStringLiteral("sys_swtich_cfg.ini"), QStringLiteral("WBTool/WBToolType"), QStringLiteral("pen"));
    EXPECT_EQ(Start().m_iWBToolType, 0);
}

TEST_F(ToolsTest, AudioPreferencesRoundTrip)
{
    CGlobal& g = Start();
    g.SetClarityFirst(true);
    g.SetSmoothFirst(true);
    EXPECT_TRUE(g.GetClarityFirst()) << "neither priority clears the other";
    g.SetIsOpenAINS(false);
    g.SetIsShowAINS(true);
    g.SetIsOpenAudioEnhance(false);
    // This preference has a save call of its own after the setter. After the restart it reads 0
    // instead of -999, and the stored flag is set.
    g.SaveIsOpenAudioEnhance();
    g.SetAudioEnablePersonal(false);
    g.SetAudioEnhancementLevel(4);
    g.SetIsShowAudioEnhance(true);
    // Booleans are stored as the texts "1" and "0".
    EXPECT_EQ(ReadIni(SwitchFile(), QStringLiteral("Video/VideoClarityFirst")).toString(), QStringLiteral("1"));
    EXPECT_EQ(ReadIni(SwitchFile(), QStringLiteral("system/OpenAINS")).toString(), QStringLiteral("0"));

    CGlobal& r = Restart();
    EXPECT_TRUE(r.GetClarityFirst());
    EXPECT_TRUE(r.GetSmoothFirst());
    EXPECT_FALSE(r.m_bOpenAINS);
    EXPECT_TRUE(CGlobal::IsShowAINS());
    EXPECT_EQ(r.m_iOpenAudioEnhance, 0);
    EXPECT_TRUE(r.m_bAudioEnhanceStored);
    EXPECT_FALSE(r.m_bAudioEnablePersonal);
    EXPECT_EQ(r.m_iAudioEnhanceLevel, 4);
    // The level reaches the engine when the engine is first needed.
    CKoRTCHelper::GetInstance().rtc_engine();
    ASSERT_NE(RecordingEngine::Current(), nullptr);
    EXPECT_EQ(RecordingEngine::Current()->LastCall("SetAudioEnhancementLevel"), "SetAudioEnhancementLevel(4)");
    EXPECT_FALSE(CGlobal::IsShowAudioEnhance()) << "not stored";
}

TEST_F(ToolsTest, ParseAudioAlgRules)
{
    // The running version code is 3040105 (built-in version 3.4.1.5).
    struct Case {
        const char* json;
        bool ok;
        int level; // after the call; the level before is 9
    };
    // Only an entry of type 3 with the running version's key counts, and the first number of its
    // "3A" list is the level: [4,1,1] gives 4. Of two matching entries the later wins, so [1] and
    // then [3,0] give 3. Well-formed text without a usable level falls back to 2, while text that
    // is refused, such as a list of four numbers or a type given as a string, leaves the level
    // alone.
    const Case cases[] = {
        {"[]", true, 2},
        {R"([{"type":1,"3040105":{"3A":[5]}}])", true, 2},
        {R"([{"type":3,"3040105":{"3A":[4,1,1]}}])", true, 4},
        {R"([{"type":3,"3040105":{"3A":[4,1,1,1]}}])", false, 9},
        {R"([{"type":3,"3040105":{"3A":[1]}},{"type":3,"3040105":{"3A":[3,0]}}])", true, 3},
        {R"([{"type":3,"3040104":{"3A":[5]}}])", true, 2},
        {R"([{"3040105":{"3A":[5]}}])", false, 9},
        {"not json", false, 9},
        {R"({"type":3})", false, 9},
        {R"([5])", false, 9},
        {R"([{"type":"3","3040105":{"3A":[5]}}])", false, 9},
        {R"([{"type":3,"3040105":{"3A":["5"]}}])", false, 9},
        {R"([{"type":3,"3040105":{"3A":[]}}])", true, 2},
        {R"([{"type":3,"3040105":{"3A":null}}])", true, 2},
        {R"([{"type":3,"3040105":null}])", true, 2},
        {R"([{"type":3,"3040105":7}])", false, 9},
        {R"([{"type":3,"3040105":{"3A":{"a":1}}}])", false, 9},
        {R"([{"type":3,"3040105":{"3A":{}}}])", true, 2},
        {R"([{"type":3,"3040105":{"3A":6}}])", true, 2},
    };
    CGlobal& g = Start();
    for (const Case& c : cases) {
        // Set anew for each case, as all share one instance. No case yields 9 itself, so a 9
        // afterwards means the level was not touched.
        g.m_iAudioEnhanceLevel = 9;
        EXPECT_EQ(g.ParseAudioAlg(c.json), c.ok) << c.json;
        EXPECT_EQ(g.m_iAudioEnhanceLevel, c.level) << c.json;
        EXPECT_EQ(g.GetAudioAlgJson(), c.json) << "the text is kept whatever follows";
    }
    // An accepted rule also reaches the settings file: [1,2] stores level 1.
    ASSERT_TRUE(g.ParseAudioAlg(R"([{"type":3,"3040105":{"3A":[1,2]}}])"));
    EXPECT_EQ(ReadIni(SwitchFile(), QStringLiteral("system/AudioEnhanceLevel")).toInt(), 1);
}

} // namespace
