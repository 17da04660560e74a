#include "boardfixture.h"

#include "model/laserpointer.h"
#include "sketchpad/sketchpadtable.h"

#include <Common/path.h>
#include <platform/com_types.h>
#include <platform/text.h>
#include <testsupport/temphome.h>

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace modeltest;

namespace {

constexpr uint32_t kMe = 7;
const wid_t kA{3, 1};
const wid_t kB{3, 2};

class TableTest : public BoardFixture {
protected:
    void SetUp() override
    {
        Util::Path::SetCurrentUIDInt(kMe);
        BoardFixture::SetUp();
        table = std::make_unique<CSketchpadTable>();
    }
    void TearDown() override
    {
        table.reset();
        BoardFixture::TearDown();
    }
    long Select(const wid_t& sid) { return table->SelectPage(sid, 0, 0.0f, 0.0f, 0, L"", L""); }
    // The presented frame's pixel at window pixel (x, y).
    QRgb Shown(int x, int y) const
    {
        const QImage& frame = window->Frame();
        const double s = static_cast<double>(frame.width()) / width;
        return frame.pixel(static_cast<int>(x * s), static_cast<int>(y * s)) & 0xFFFFFFu;
    }

    std::unique_ptr<CSketchpadTable> table;
};

std::wstring ReadUtf16Le(const std::wstring& path)
{
    QFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::ReadOnly))
        return L"<missing>";
    const QByteArray bytes = file.readAll();
    std::u16string units;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return platform::Utf16ToWide(units);
}

size_t Count(const std::wstring& text, const std::wstring& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST_F(TableTest, BeforeAnyPageEveryRouteFailsAndRenderShowsTheEmptySurround)
{
    EXPECT_EQ(GetCurSketchpadTable(), table.get());
    ElemActiveDesc desc;
    EXPECT_EQ(table->HitTest(WOT_SELECT, P(10, 10), desc), 0);
    EXPECT_EQ(table->HitTestElem(WOT_SELECT, IntermediateObjectID(kMe, 1), P(10, 10)), -1);
    EXPECT_TRUE(table->EraserHit(WOT_ERASER, P(10, 10)).IsZero());
    EXPECT_EQ(table->LButtonDown(desc), 0);
    EXPECT_EQ(table->GetPage(wid_t(), 1), nullptr) << "no current page to make";
    EXPECT_EQ(table->GetPageCount(), 0u);
    EXPECT_EQ(table->ClearContent(kA, std::make_shared<IntermediateObjectClear>()), WB_E_NO_PAGE);
    EXPECT_EQ(table->SetLineAttr(kA, IntermediateObjectID(kMe, 1), "#FF0000", PixelRational(2, 0)), 0);
    EXPECT_EQ(table->RemoveElem(IntermediateObjectID(kMe, 1), kMe), 1);
    EXPECT_EQ(table->GetPageCount(), 0u) << "no route makes a page";

    EXPECT_EQ(table->Render(WOT_SELECT, 1), 1);
    EXPECT_EQ(Shown(5, 5), 0xB0B0B0u);
}

TEST_F(TableTest, SelectPageCodes)
{
    EXPECT_EQ(Select(wid_t()), static_cast<long>(E_FAIL)) << "the empty current page does not exist";
    EXPECT_EQ(Select(kA), WB_S_PAGE_CREATED);
    EXPECT_EQ(table->GetPageCount(), 1u);
    EXPECT_EQ(Select(kB), WB_S_PAGE_CREATED);
    EXPECT_EQ(Select(kA), 1);
    EXPECT_EQ(table->GetPageCount(), 2u);
    wid_t cur;
    table->GetCurPageID(cur, nullptr);
    EXPECT_TRUE(cur == kA);

    // Re-selecting the current page keeps the view; a switch resets it to the page's clip.
    ScaleParam zoomed;
    context->GetScaleParam(zoomed);
    zoomed.scale = 2.0f;
    context->SetScaleParam(zoomed);
    EXPECT_EQ(table->SelectPage(kA, 0, 0.0f, 0.0f, 0, L"/nonexistent/a.png", L""), 0);
    ScaleParam now;
    context->GetScaleParam(now);
    EXPECT_FLOAT_EQ(now.scale, 2.0f);
    std::wstring path;
    table->GetCurPageID(cur, &path);
    EXPECT_EQ(path, L"/nonexistent/a.png") << "the background is still updated";
    EXPECT_EQ(Select(kB), 1);
    context->GetScaleParam(now);
    EXPECT_FLOAT_EQ(now.scale, 1.0f);
}

TEST_F(TableTest, ElementsKeepTheirFirstPage)
{
    Select(kA);
    Select(kB);
    const IntermediateObjectID x(kMe, 40);
    const auto a = table->AttachPage(kA, x);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->GetSid() == kA);
    EXPECT_EQ(table->AttachPage(kB, x), a) << "a later record naming page B keeps page A";
    EXPECT_TRUE(table->GetPageID(x) == kA);
    EXPECT_EQ(table->IsCurrentPage(x), 0);
    EXPECT_EQ(table->IsCurrentPage(IntermediateObjectID()), 0);
    EXPECT_EQ(table->AttachPage(wid_t{9, 9}, IntermediateObjectID(kMe, 41)), nullptr);
    EXPECT_TRUE(table->GetPageID(IntermediateObjectID(kMe, 41)).IsZero());

    const IntermediateObjectID border = table->GetThickBorder()->GetId();
    EXPECT_EQ(table->FindPageByObj(border), table->GetPage(kB, 0)) << "the placeholder follows the current page";
    Select(kA);
    EXPECT_EQ(table->FindPageByObj(border), table->GetPage(kA, 0));
    EXPECT_TRUE(table->GetPageID(a->GetBkgId()) == kA) << "each new page registers its background";
}

TEST_F(TableTest, RecordsReachTheirPageAndTheBackgroundIsNeverRemoved)
{
    Select(kA);
    Select(kB);
    const IntermediateObjectID line(kMe, 50);
    EXPECT_EQ(table->SetLineAttr(kA, line, "#FF0000", PixelRational(3, 0)), 1);
    EXPECT_EQ(table->AddD3DLine(kA, line, 10, P(10, 10), 1, 2), 1);
    EXPECT_NE(table->GetPage(kA, 0)->GetStrokeLine(line, 0), nullptr);
    EXPECT_EQ(table->GetPage(kB, 0)->FindElem(line), nullptr);

    const IntermediateObjectID bkg = table->GetPage(kB, 0)->GetBkgId();
    EXPECT_EQ(table->RemoveElem(bkg, kMe), 0);
    EXPECT_NE(table->GetPage(kB, 0)->FindElem(bkg), nullptr);

    auto clear = std::make_shared<IntermediateObjectClear>();
    clear->ioi = IntermediateObjectID(kMe, 51);
    clear->op_uid = kMe;
    EXPECT_EQ(table->ClearContent(kA, clear), 0);
    EXPECT_EQ(table->GetPage(kA, 0)->FindElem(line), nullptr);
    EXPECT_EQ(table->ClearContent(wid_t{8, 8}, clear), WB_E_NO_PAGE);
}

TEST_F(TableTest, EachUserKeepsOneLaserPointer)
{
    Select(kA);
    auto laser = [&](uint32_t uid, uint64_t seq) {
        IntermediateObjectCursor record(IntermediateObjectID(uid, seq));
        record.begin_tick = record.end_tick = static_cast<int64_t>(seq);
        record.state = 1;
        table->SetLaserAttr(kA, record, 2);
    };
    laser(5, 1);
    laser(6, 2);
    laser(5, 3);
    const auto page = table->GetPage(kA, 0);
    EXPECT_EQ(page->FindElem(IntermediateObjectID(5, 1)), nullptr) << "user 5's first pointer left";
    EXPECT_NE(page->FindElem(IntermediateObjectID(5, 3)), nullptr);
    EXPECT_NE(page->FindElem(IntermediateObjectID(6, 2)), nullptr) << "other users keep theirs";
    EXPECT_EQ(page->GetObjCountByGroup(ELEM_LASER), 2u);
}

TEST_F(TableTest, RenderDrawsTheCurrentPageOverThePageSurround)
{
    Select(kA);
    EXPECT_EQ(table->Render(WOT_SELECT, 1), 1);
    // The page area shows the clear colour, the rest the page surround.
    const QRgb centre = Shown(static_cast<int>(width / 2), static_cast<int>(height / 2));
    EXPECT_NE(centre, 0xB0B0B0u);
    EXPECT_EQ(table->Render(WOT_SELECT, 0), 1) << "a clean render presents the kept surface";
    EXPECT_EQ(Shown(static_cast<int>(width / 2), static_cast<int>(height / 2)), centre);
}

TEST_F(TableTest, DumpAppendsBlocksWithPagesInIdOrder)
{
    km::test::TempDir dir;
    const std::wstring prefix = platform::Utf8ToWide(dir.path()) + L"/sub/board";
    Select(wid_t{4, 1});
    Select(wid_t{2, 7});
    Select(wid_t{2, 3});
    table->DoDump(prefix.c_str());
    table->DoDump(prefix.c_str());
    const std::wstring text = ReadUtf16Le(prefix + L"_ui.txt");
    EXPECT_EQ(Count(text, L"########## "), 2u) << "one header line per dump";
    EXPECT_EQ(Count(text, L"_cur_page_id: 2-3\n"), 2u);
    const size_t p23 = text.find(L"\t sid: 2_3\n"), p27 = text.find(L"\t sid: 2_7\n"), p41 = text.find(L"\t sid: 4_1\n");
    ASSERT_NE(p41, std::wstring::npos);
    EXPECT_LT(p23, p27);
    EXPECT_LT(p27, p41);
    EXPECT_NE(text.find(L"\t\t group_type: 19\n"), std::wstring::npos);

    table->DoDump(L"");
    EXPECT_FALSE(QFile::exists(QString::fromStdWString(L"_ui.txt")));
}
