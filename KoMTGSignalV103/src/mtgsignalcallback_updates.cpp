// Attendee updates (03xxxx), applications (04xxxx, 05xxxx) and custom
// messages: answers and broadcasts.

#include "mtgsignalcallback.h"

#include "adaptercommon.h"
#include "mtgsignalmanage.h"

#include <cjson/cJSON.h>

#include <memory>

namespace mtgsignal {
namespace {

bool isOneOf(const std::string& code, std::initializer_list<const char*> codes)
{
    for (const char* c : codes)
        if (code == c)
            return true;
    return false;
}

} // namespace

void MTGSignalCallback::OnCustomerInfoUpdateResponse(SigCustomerInfoUpdateResponse* r)
{
    if (!r)
        return;
    m.Log(1, "MTGSignalManage OnCustomerInfoUpdateResponse begin, global_meeting_id:" + r->global_meeting_id +
                 ",data->result_code:" + r->result_code + ",request_id:" + r->request_id);
    if (m.IsLeaving() || r->global_meeting_id != m.CurrentGid()) {
        Drop("OnCustomerInfoUpdateResponse");
        if (r->result_code != "0")
            if (auto* s = m.sink())
                s->OnStatus(101, codeNumber(r->result_code), 22);
        return;
    }
    const auto item = r->request_id.empty() ? std::nullopt : m.FindSignalItem(100, 111, r->request_id);
    if (!item) {
        m.Log(3, "MTGSignalManage OnCustomerInfoUpdateResponse not request");
        return;
    }
    const std::string& code = item->event_code;
    const bool timeout = r->result_code == "100034";
    const bool ok = r->result_code == "0";
    auto timedOut = [&](int32_t kind, const char* log, bool mark, bool withTexts) {
        m.Log(1, std::string(log) + r->result_code);
        if (mark)
            m.InsertTimeoutSignalItem(kind, withTexts ? code : std::string(), withTexts ? item->event_params : std::string());
    };
    if (code == "030401") {
        if (!timeout && !ok) {
            m.DeleteSignalItem(100, {});
        } else if (ok && !channelOpen) {
            if (!r->message_url.empty() && m.IsAcceptableChannelUrl(r->message_url))
                m.SetMessageUrl(r->message_url);
            OpenMessageChannel("OnCustomerInfoUpdateResponse");
        }
    } else if (code == "030400") {
        if (timeout)
            timedOut(101, "Error MTGSignalManage OnCustomerInfoUpdateResponse USER_INFO_UPDATE_CLOSE_SUBTITLE timeout", true, false);
        else
            m.DeleteSignalItem(101, {});
    } else if (code == "030901") {
        if (timeout)
            timedOut(104, "Error MTGSignalManage OnCustomerInfoUpdateResponse USER_INFO_UPDATE_HANDS_UP timeout", true, false);
        else if (!ok)
            m.DeleteSignalItem(104, {});
    } else if (code == "030900") {
        if (timeout)
            timedOut(105, "Error MTGSignalManage OnCustomerInfoUpdateResponse USER_INFO_UPDATE_HANDS_DOWN timeout", true, false);
        else
            m.DeleteSignalItem(105, {});
    } else if (isOneOf(code, {"030500", "030600", "030700"})) {
        if (timeout) {
            timedOut(103, "Error MTGSignalManage OnCustomerInfoUpdateResponse close share timeout", true, false);
        } else {
            m.DeleteSignalItem(103, {});
            m.shareFlag = false;
        }
    } else if (code == "030800") {
        if (timeout)
            timedOut(106, "Error MTGSignalManage OnCustomerInfoUpdateResponse USER_INFO_UPDATE_APPLY_SHARE_CODE timeout", true, true);
        else
            m.DeleteSignalItem(106, r->request_id);
    } else if (code == "030100") {
        if (timeout)
            timedOut(106, "Error MTGSignalManage OnCustomerInfoUpdateResponse USER_INFO_UPDATE_MODIFY_NICK timeout", false, false);
        else
            m.DeleteSignalItem(106, r->request_id);
    } else if (isOneOf(code, {"030501", "030601", "030701"})) {
        if (timeout) {
            timedOut(102, "Error MTGSignalManage OnCustomerInfoUpdateResponse open share timeout", true, false);
        } else {
            if (ok)
                m.shareFlag = true;
            m.DeleteSignalItem(102, {});
        }
    } else if (code == "030721") {
        if (timeout)
            timedOut(110, "Error MTGSignalManage OnCustomerInfoUpdateResponse start comments timeout", true, false);
        else
            m.DeleteSignalItem(110, {});
    } else if (isOneOf(code, {"031000", "031001"})) {
        if (timeout)
            timedOut(107, "Error MTGSignalManage OnCustomerInfoUpdateResponse refused/agreed timeout", true, false);
        else
            m.DeleteSignalItem(107, {});
    } else if (isOneOf(code, {"031200", "031201"})) {
        if (timeout)
            timedOut(108, "Error MTGSignalManage OnCustomerInfoUpdateResponse update camera timeout", true, false);
        else
            m.DeleteSignalItem(108, {});
    } else if (isOneOf(code, {"031100", "031101"})) {
        if (timeout)
            timedOut(109, "Error MTGSignalManage OnCustomerInfoUpdateResponse update mic timeout", true, false);
        else
            m.DeleteSignalItem(109, {});
    } else {
        if (timeout)
            timedOut(106, "Error MTGSignalManage OnCustomerInfoUpdateResponse Board Edit Setting or others timeout", false,
                     false);
        else
            m.DeleteSignalItem(106, r->request_id);
    }
    CustomerInfoUpdateResponse out;
    out.result_code = r->result_code;
    out.result_detail = r->result_detail;
    out.event_code = code;
    out.event_params = item->event_params;
    out.share_code = r->share_code;
    if (auto* s = m.sink())
        s->OnCustomerInfoUpdateResponse(&out);
    // The share code admits to the meeting: only its length is logged.
    m.Log(1, "MTGSignalManage OnCustomerInfoUpdateResponse end, resp.event_code:" + code +
                 ", resp.event_params:" + RedactedParams(code, out.event_params) +
                 ", resp.share_code:" + Masked(out.share_code));
}

void MTGSignalCallback::OnCustomerInfoUpdateBroadcast(SigCustomerInfoUpdateBroadcast* bc)
{
    if (!bc)
        return;
    m.Log(1, "MTGSignalManage OnCustomerInfoUpdateBroadcast begin, global_meeting_id:" + bc->global_meeting_id +
                 ", customer_info_event:" + bc->customer_info_event +
                 ", customer_info_event_param:" + RedactedParams(bc->customer_info_event, bc->customer_info_event_param));
    if (DropUnlessCurrent("OnCustomerInfoUpdateBroadcast", bc->global_meeting_id))
        return;
    const std::string& code = bc->customer_info_event;
    if (isOneOf(code, {"030501", "030601", "030701"}))
        m.shareFlag = true;
    else if (isOneOf(code, {"030500", "030600", "030700"}))
        m.shareFlag = false;
    CustomerInfoUpdateBroadcast out;
    out.customer = customerOf(bc->customer_id, bc->device_id, bc->device_type);
    out.event_code = code;
    out.event_param = bc->customer_info_event_param;
    CCustomerInfo master;
    bool haveMaster = false;
    if (code == "030501") {
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(bc->customer_info_event_param.c_str()),
                                                             &cJSON_Delete);
        const cJSON* id = cJSON_GetObjectItemCaseSensitive(root.get(), "master_customer_id");
        const cJSON* device = cJSON_GetObjectItemCaseSensitive(root.get(), "master_device_id");
        const cJSON* type = cJSON_GetObjectItemCaseSensitive(root.get(), "master_device_type");
        if (cJSON_IsNumber(id) && cJSON_IsString(device) && device->valuestring && cJSON_IsNumber(type)) {
            master = customerOf(static_cast<int64_t>(id->valuedouble), device->valuestring,
                                static_cast<int32_t>(type->valuedouble));
            haveMaster = true;
        }
    } else if (code == "030701" || code == "030721") {
        for (const SigShareEntry& e : bc->share_list) {
            MTGShareEntry entry;
            entry.text = e.text;
            entry.customer = customerOf(e.customer);
            out.share_entries.push_back(entry);
        }
    }
    if (auto* s = m.sink())
        s->OnCustomerInfoUpdateBroadcast(&out, haveMaster ? &master : nullptr);
    m.Log(1, "MTGSignalManage OnCustomerInfoUpdateBroadcast end, customer_id:" +
                 std::to_string(out.customer.customer_id) + ", device_id:" + out.customer.device_id +
                 ", device_type:" + std::to_string(out.customer.device_type));
}

void MTGSignalCallback::OnCustomerPrivilegeApply(SigCustomerPrivilegeApply* a)
{
    if (!a)
        return;
    m.Log(1, "MTGSignalManage OnCustomerPrivilegeApply begin, global_meeting_id:" + a->global_meeting_id);
    if (DropUnlessCurrent("OnCustomerPrivilegeApply", a->global_meeting_id))
        return;
    CustPrivilegeApply out;
    out.customer = customerOf(a->customer_id, a->device_id, a->device_type);
    out.request_id = a->request_id;
    out.event_code = a->meeting_event;
    out.event_param = a->meeting_event_param;
    if (auto* s = m.sink())
        s->OnCustomerPrivilegeApply(&out);
    m.Log(1, "MTGSignalManage OnCustomerPrivilegeApply end");
}

void MTGSignalCallback::OnDiscussPrivilegeApply(SigDiscussPrivilegeApply* a)
{
    if (!a)
        return;
    m.Log(1, "MTGSignalManage OnDiscussPrivilegeApply begin, global_meeting_id:" + a->global_meeting_id);
    if (DropUnlessCurrent("OnDiscussPrivilegeApply", a->global_meeting_id))
        return;
    CustPrivilegeApply out;
    out.request_id = a->request_id;
    out.event_code = a->discuss_event;
    out.event_param = a->discuss_event_param;
    if (auto* s = m.sink())
        s->OnCustomerPrivilegeApply(&out);
    m.Log(1, "MTGSignalManage OnCustomerPrivilegeApply end");
}

void MTGSignalCallback::ApplyAnswer(const char* name, const std::string& gid, const std::string& requestId,
                                    const std::string& resultCode, const std::string& resultDetail,
                                    std::initializer_list<int32_t> kinds, CCustomerInfo replier)
{
    m.Log(1, std::string("MTGSignalManage ") + name + " begin, global_meeting_id:" + gid + ",request_id:" + requestId);
    if (DropUnlessCurrent(name, gid))
        return;
    int32_t kind = 0;
    const auto item = m.FindExecutedResp(kinds, requestId, kind);
    if (!item) {
        m.Log(1, std::string("MTGSignalManage ") + name + " HasExecutedResp signaltem is null for request_id:" + requestId);
        return;
    }
    m.Log(1, std::string(name) + ", event_code:" + item->event_code);
    m.DeleteSignalItem(kind, {});
    if (resultCode != "000000")
        m.Log(1, std::string("MTGSignalManage ") + name + " RESULT_REPLY_REFUSE");
    PrivilegeResponse out;
    out.result_code = resultCode;
    out.result_detail = resultDetail;
    out.event_code = item->event_code;
    out.event_params = item->event_params;
    if (auto* s = m.sink())
        s->OnCustomerPrivilegeApplyResponse(&out, &replier);
    m.Log(1, std::string("MTGSignalManage ") + name + " end");
}

void MTGSignalCallback::OnCustomerPrivilegeApplyResponse(SigCustomerPrivilegeApplyResponse* r)
{
    if (!r)
        return;
    ApplyAnswer("OnCustomerPrivilegeApplyResponse", r->global_meeting_id, r->request_id, r->result_code,
                r->result_detail, {58, 65, 61, 62, 64}, customerOf(r->customer_id, r->device_id, r->device_type));
}

void MTGSignalCallback::OnDiscussPrivilegeApplyResponse(SigResponse* r)
{
    if (!r)
        return;
    ApplyAnswer("OnDiscussPrivilegeApplyResponse", r->global_meeting_id, r->request_id, r->result_code,
                r->result_detail, {65, 66, 67, 68}, CCustomerInfo());
}

void MTGSignalCallback::OnCustomerPrivilegeApplyBroadcast(SigCustomerPrivilegeApplyBroadcast* bc)
{
    if (!bc)
        return;
    m.Log(1, "MTGSignalManage OnCustomerPrivilegeApplyBroadcast begin, global_meeting_id:" + bc->global_meeting_id);
    if (DropUnlessCurrent("OnCustomerPrivilegeApplyBroadcast", bc->global_meeting_id))
        return;
    PrivilegeBroadcast out;
    out.customer = customerOf(bc->apply_customer_id, bc->apply_device_id, bc->apply_device_type);
    out.request_id = bc->request_id;
    out.result_code = bc->result_code;
    out.event_code = bc->meeting_event;
    out.event_param = bc->meeting_event_param;
    CCustomerInfo replier = customerOf(bc->reply_customer_id, bc->reply_device_id, bc->reply_device_type);
    if (auto* s = m.sink())
        s->OnCustomerPrivilegeApplyBroadcast(&out, &replier);
    m.Log(1, "MTGSignalManage OnCustomerPrivilegeApplyBroadcast end, apply_customer_id:" +
                 std::to_string(out.customer.customer_id) + ", apply_device_id:" + out.customer.device_id +
                 ", apply_device_type:" + std::to_string(out.customer.device_type) +
                 ", reply_customer_id:" + std::to_string(replier.customer_id) + ", reply_device_id:" +
                 replier.device_id + ", reply_device_type:" + std::to_string(replier.device_type));
}

void MTGSignalCallback::OnDiscussPrivilegeApplyBroadcast(SigDiscussPrivilegeApplyBroadcast* bc)
{
    if (!bc)
        return;
    m.Log(1, "MTGSignalManage OnDiscussPrivilegeApplyBroadcast begin, global_meeting_id:" + bc->global_meeting_id);
    // Group outcomes concern the whole meeting family: not compared by id.
    if (m.IsLeaving()) {
        Drop("OnDiscussPrivilegeApplyBroadcast");
        return;
    }
    PrivilegeBroadcast out;
    out.event_code = bc->discuss_event;
    out.event_param = bc->discuss_event_param;
    out.req_uuid = bc->req_uuid;
    if (auto* s = m.sink())
        s->OnCustomerPrivilegeApplyBroadcast(&out, nullptr);
    m.Log(1, "MTGSignalManage OnDiscussPrivilegeApplyBroadcast end, req_uuid:" + out.req_uuid);
}

void MTGSignalCallback::OnCustomerMessageResponse(SigCustomerMessageResponse* r)
{
    if (!r)
        return;
    m.Log(1, "MTGSignalManage OnCustomerMessageResponse begin, global_meeting_id:" + r->global_meeting_id +
                 ", result_code:" + r->result_code + ",result_detail:" + r->result_detail);
    if (DropUnlessCurrent("OnCustomerMessageResponse", r->global_meeting_id))
        return;
    const auto item = r->request_id.empty() ? std::nullopt : m.HasExecutedResp(REQ_CUST_MESSAGE, r->request_id);
    if (!item) {
        m.Log(1, "MTGSignalManage OnCustomerMessageResponse, invalid response");
        return;
    }
    MessageResponse out;
    out.result_code = r->result_code;
    out.result_detail = r->result_detail;
    out.message_id = item->extra;
    if (auto* s = m.sink())
        s->OnCustomerMessageResponse(&out);
    if (r->result_code != "100034")
        m.DeleteSignalItem(REQ_CUST_MESSAGE, r->request_id);
    m.Log(1, "MTGSignalManage OnCustomerMessageResponse end, message_id:" + out.message_id);
}

void MTGSignalCallback::OnCustomerMessageBroadcast(SigCustomerMessageBroadcast* bc)
{
    if (!bc)
        return;
    m.Log(1, "MTGSignalManage OnCustomerMessageBroadcast begin, global_meeting_id:" + bc->global_meeting_id);
    if (DropUnlessCurrent("OnCustomerMessageBroadcast", bc->global_meeting_id))
        return;
    MTGCustomerMessageBroadcast out;
    out.customer = customerOf(bc->customer_id, bc->device_id, bc->device_type);
    out.message_id = bc->message_id;
    out.timestamp = bc->timestamp;
    for (const SigMessageItem& item : bc->items) {
        MTGMessageInfo info;
        info.language = 0;
        info.message_type = item.message_type; // the target language
        info.message_body = item.message_body;
        out.items.push_back(info);
    }
    if (auto* s = m.sink())
        s->OnCustomerMessageBroadcast(&out);
    m.Log(1, "MTGSignalManage OnCustomerMessageBroadcast end, message_id:" + out.message_id +
                 ", items:" + std::to_string(out.items.size()));
}

} // namespace mtgsignal
