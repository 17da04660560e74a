// Inserted pictures: converted, uploaded to the local cloud's object store,
// moved into the file cache, and not uploaded twice in one session.

#include "cloudfixture.h"
#include "uploadimage.h"

#include <Common/path.h>

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace kowbtest;

namespace {

// Takes the uploader's two callbacks and keeps the results in order, so the tests can wait for the
// n-th result by the size of the list.
class Recorder : public CUploadImageDelegate {
public:
    struct Result {
        unsigned code;
        std::wstring source, local, url;
    };
    std::vector<Result> results;
    int starts = 0;

protected:
    void OnImageUploadStart(const std::wstring&, const std::wstring&) override { ++starts; }
    void OnImageUploadResult(unsigned code, const std::wstring& source, const std::wstring& local,
                             const std::wstring& url) override
    {
        results.push_back({code, source, local, url});
    }
};

class UploadImageTest : public CloudFixture {};

} // namespace

// The target is the folder, the source's base name, an underscore, the hash and the extension.
// Only the last dot splits off the extension, so "photo.v2" stays whole; slashes and backslashes
// both end a folder; a name without a dot still gets a trailing one.
TEST(UploadImageNames, TargetFileNames)
{
    const std::wstring md5 = L"0123456789abcdef0123456789abcdef";
    EXPECT_EQ(CUploadImageDelegate::TargetFor(L"/img", L"/home/u/photo.v2.png", md5), L"/img/photo.v2_" + md5 + L".png");
    EXPECT_EQ(CUploadImageDelegate::TargetFor(L"/img", L"C:\\pics\\a.jpg", md5), L"/img/a_" + md5 + L".jpg");
    EXPECT_EQ(CUploadImageDelegate::TargetFor(L"/img", L"/x/noext", md5), L"/img/noext_" + md5 + L".");
}

TEST_F(UploadImageTest, UploadOnceThenFromTheSessionCache)
{
    JoinRoom(L"room-img");
    const std::string file = m_dir.path() + "/picture.png";
    QImage img(32, 16, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString(file)));
    // Widened byte by byte, which gives the right path only as long as the path is plain ASCII.
    const std::wstring source(file.begin(), file.end());

    Recorder r;
    r.UploadImage(source);
    // The start is reported inside the call, while the result needs the event loop; that is why
    // the uploader is busy here and idle again after the pump.
    EXPECT_EQ(r.starts, 1);
    EXPECT_TRUE(r.IsBusy());
    ASSERT_TRUE(Pump([&] { return !r.results.empty(); }));
    ASSERT_EQ(r.results[0].code, 0u);
    EXPECT_EQ(r.results[0].source, source);
    EXPECT_NE(r.results[0].url.find(L"/files/"), std::wstring::npos);
    EXPECT_TRUE(QFile::exists(QString::fromStdWString(r.results[0].local)));
    EXPECT_FALSE(r.IsBusy());
    // Kept as a baseline, since the test does not fix how many requests one upload takes.
    const size_t uploads = m_script->requests("/v1/oss/put").size();
    EXPECT_GT(uploads, 0u);

    // The same content again: answered at once from the cache.
    r.UploadImage(source);
    // Checked without running the loop: a cached answer is delivered before UploadImage returns.
    ASSERT_EQ(r.results.size(), 2u);
    EXPECT_EQ(r.results[1].code, 0u);
    EXPECT_EQ(r.results[1].url, r.results[0].url);
    EXPECT_EQ(m_script->requests("/v1/oss/put").size(), uploads);
    // Once its cached file is gone, it is uploaded again.
    QFile::remove(QString::fromStdWString(r.results[0].local));
    r.UploadImage(source);
    ASSERT_TRUE(Pump([&] { return r.results.size() == 3; }));
    EXPECT_EQ(r.results[2].code, 0u);
    EXPECT_GT(m_script->requests("/v1/oss/put").size(), uploads);

    // A missing file and a failed upload.
    r.UploadImage(source + L".missing");
    // Again no pump: a missing file is reported inside the call. It is the fourth result, so the
    // failing upload below is waited for as the fifth.
    EXPECT_EQ(r.results.back().code, kowb::IMAGE_ERR_NO_FILE);
    EXPECT_TRUE(r.results.back().local.empty());
    Json::Value fail;
    fail["path"] = "/v1/oss/put";
    fail["fail"] = true;
    fail["times"] = -1;
    ASSERT_TRUE(m_script->inject(fail));
    // Another colour makes other content. The red picture is in the cache by now and would be
    // answered with success without meeting the injected failure.
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(QString::fromStdString(file)));
    r.UploadImage(source);
    ASSERT_TRUE(Pump([&] { return r.results.size() == 5; }));
    EXPECT_EQ(r.results[4].code, kowb::IMAGE_ERR_FAILED);
}
