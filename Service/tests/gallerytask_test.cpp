// Picture sets end to end: conversion on the picture converter, uploads
// into the local cloud's store, one AddMaterial listing every picture.

#include "cloudtest.h"

#include <Service/imgconv.h>
#include <Service/materialuploadapi.h>
#include <Service/ossuploadapi.h>

#include <QImage>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using namespace MaterialUploadApi;
using servicetest::Pump;

struct Progress final : IMaterialUploadCallback {
    std::vector<int> values;
    void OnMaterialUploadProgressChanged(std::shared_ptr<IMaterialUploadTask> t) override
    {
        values.push_back(t->GetProgress());
    }
};

class GalleryTaskTest : public servicetest::CloudTest {
protected:
    void SetUp() override
    {
        StartCloud("gallery-token", "100071", false, true);
        AddMaterialUploadCallback(&progress);
    }
    // The tasks are shut down before the uploader and the picture converter they use, and the
    // cloud goes last.
    void TearDown() override
    {
        MaterialUploadApi::DoExit();
        OssUploadApi::DoExit();
        Aux::ImgConv::Exit();
        CloudTest::TearDown();
    }
    // Writes a plain picture of the given size and returns its path. QImage picks the file format
    // from the suffix of the name, so the name must end in one it can write. The path is widened
    // byte by byte, which is right for ASCII paths only.
    std::wstring Picture(const std::string& name, int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const std::string path = m_dir.path() + "/" + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return std::wstring(path.begin(), path.end());
    }
    Progress progress;
};

TEST_F(GalleryTaskTest, PicturesAreConvertedUploadedAndAddedAsOneMaterial)
{
    auto task = CreateGalleryUploadTask(L"gallery-token", 9, nullptr);
    EXPECT_FALSE(task->SetMaterialFile(Picture("a.png", 40, 30).c_str(), 1)); // no gap
    // The widths run from 40 to 43, so each picture can be told from the others in the add
    // request.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(task->AddMaterialFile(Picture("p" + std::to_string(i) + ".png", 40 + i, 30).c_str()));
    // With four files the next free index is 4, so 5 would leave a gap and is refused.
    EXPECT_FALSE(task->SetMaterialFile(Picture("x.png", 10, 10).c_str(), 5));
    // The title is made from the number of files, and its "images" ending is what marks the task
    // as a picture set.
    EXPECT_EQ(std::wstring(task->GetMaterialTitle()), L"图片集_4张.images");
    EXPECT_TRUE(task->IsImageMaterial());
    EXPECT_FALSE(task->IsVideoMaterial());
    EXPECT_EQ(task->GetMaterialFileCount(), 4);

    ASSERT_TRUE(task->Start());
    // The state has already changed when Start returns, before any conversion result has been
    // pumped.
    EXPECT_EQ(task->GetTaskState(), ConvertingPictures);
    ASSERT_TRUE(Pump([&] { return task->IsDone(); }));
    EXPECT_EQ(task->GetTaskState(), Succeeded) << task->GetErrorCode();
    // The comparison below builds a range of five values, so a shorter list has to stop the test
    // here.
    ASSERT_GE(progress.values.size(), 5u);
    // Conversions: 1 + trunc((k + 1) x 7.5), then 31 when the first upload starts.
    EXPECT_EQ(std::vector<int>(progress.values.begin(), progress.values.begin() + 5),
              (std::vector<int>{1, 16, 23, 31, 31}));
    EXPECT_EQ(progress.values.back(), 100);
    const auto adds = m_script->requests("/v1/account/material/add");
    // Four uploads lead to a single add, sent with the whole list.
    ASSERT_EQ(adds.size(), 1u);
    const Json::Value& images = adds[0]["body"]["images"];
    ASSERT_EQ(images.size(), 4u);
    for (Json::ArrayIndex i = 0; i < images.size(); ++i) {
        // Width 40 + i at index i shows that the list keeps the order in which the files were
        // added, and that the sizes belong to the right pictures.
        EXPECT_EQ(images[i]["width"].asInt(), 40 + static_cast<int>(i));
        EXPECT_EQ(images[i]["height"].asInt(), 30);
        EXPECT_NE(images[i]["file_id"].asUInt64(), 0u);
        EXPECT_NE(images[i]["file_url"].asString().find("/files/"), std::string::npos);
    }
    EXPECT_EQ(adds[0]["body"]["type"].asInt(), 2);
    // One detail request settles this material, so the test never has to move a clock.
    EXPECT_EQ(m_script->requests("/v1/account/material/detail").size(), 1u);
}

TEST_F(GalleryTaskTest, ABrokenPictureOrAnUnnamedMaterialFailsTheTask)
{
    auto broken = CreateGalleryUploadTask(L"gallery-token", 0, nullptr);
    broken->AddMaterialFile(Picture("ok.png", 20, 20).c_str());
    // The name looks like a picture but the content is not one. Nothing notices until the
    // conversion, so Start still succeeds, and one bad file then fails the whole set even though
    // the other is fine.
    broken->AddMaterialFile(MakeFile("not-a-picture.png", 100).c_str());
    ASSERT_TRUE(broken->Start());
    ASSERT_TRUE(Pump([&] { return broken->IsDone(); }));
    EXPECT_EQ(broken->GetTaskState(), Failed);
    EXPECT_EQ(broken->GetErrorCode(), kErrorLocal);
    EXPECT_EQ(broken->GetTaskStep(), ConvertingPictures);
    // The failed task must give up the current slot, or the next Start in this test would be
    // refused.
    EXPECT_EQ(GetCurrentMaterialUploadTask(), nullptr);

    Json::Value raw;
    raw["path"] = "/v1/account/material/add";
    // The reply reports success but carries no material id, which a gallery has to treat as a
    // local error just as a document does.
    raw["data"]["raw"] = "{\"code\":0}";
    ASSERT_TRUE(m_script->inject(raw));
    auto unnamed = CreateGalleryUploadTask(L"gallery-token", 0, nullptr);
    unnamed->AddMaterialFile(Picture("one.png", 20, 20).c_str());
    ASSERT_TRUE(unnamed->Start());
    ASSERT_TRUE(Pump([&] { return unnamed->IsDone(); }));
    EXPECT_EQ(unnamed->GetErrorCode(), kErrorLocal);
}

} // namespace
