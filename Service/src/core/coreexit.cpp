/*
 * Shuts down the service modules in a fixed sequence, with the image converter ended both early
 * and last. A module whose exit can still run callbacks belongs before that closing call, or a
 * converter made by them would outlive it.
 */
#include <Service/coreexit.h>

#include <Service/accountapi.h>
#include <Service/conference.h>
#include <Service/imgconv.h>
#include <Service/materialuploadapi.h>
#include <Service/netmon.h>
#include <Service/ossuploadapi.h>
#include <Service/picdownloadapi.h>
#include <Service/recorduploadapi.h>
#include <Service/usercache.h>
#include <Service/websocketapi.h>
#include <ZedUdidudOre/zedudidudore.h>

namespace Aux::Core {

void DoExit()
{
    PicDownloadApi::DoExit();
    Aux::ImgConv::Exit();
    AccountApi::DoExit();
    MaterialUploadApi::DoExit();
    AuxConference::DoExit();
    OssUploadApi::DoExit();
    RecordUploadApi::DoExit();
    Aux::UserCache::DoExit();
    WebsocketApi::DoExit();
    Aux::CSCenter::DoExit();
    Aux::NetMon::Exit();
    // Destroyed callbacks above may have made a converter again.
    Aux::ImgConv::Exit();
}

} // namespace Aux::Core
