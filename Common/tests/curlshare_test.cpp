#include "Common/curlshare.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

TEST(CurlShare, LifecycleAndAttach)
{
    CURL* easy = curl_easy_init();
    ASSERT_NE(nullptr, easy);
    Util::Curl::UnInit(); // without Init: nothing
    EXPECT_EQ(0, Util::Curl::SetShareDNS(easy, 60)) << "before Init";
    ASSERT_EQ(1, Util::Curl::Init());
    void* share = Util::Curl::ShareHandle();
    EXPECT_NE(nullptr, share);
    EXPECT_EQ(1, Util::Curl::Init());
    EXPECT_EQ(share, Util::Curl::ShareHandle()) << "a second Init changes nothing";
    EXPECT_EQ(0, Util::Curl::SetShareDNS(nullptr, 60));
    EXPECT_EQ(1, Util::Curl::SetShareDNS(easy, 60));
    // A transfer through the share resolves under its lock callbacks; a
    // file URL needs no network.
    curl_easy_setopt(easy, CURLOPT_URL, "file:///dev/null");
    EXPECT_EQ(CURLE_OK, curl_easy_perform(easy));
    curl_easy_cleanup(easy);
    Util::Curl::UnInit();
    EXPECT_EQ(nullptr, Util::Curl::ShareHandle());
    CURL* late = curl_easy_init();
    EXPECT_EQ(0, Util::Curl::SetShareDNS(late, 60)) << "after UnInit";
    curl_easy_cleanup(late);
}
