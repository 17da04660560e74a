/*
 * Turns JSON text holding action batches into entries of one action list and notes their senders.
 * Both text readers parse first and hand each batch to AppendBatch, which leaves the decoding to
 * Json2Action and asks StampIn for the sender. Stamps are keyed by the action's address, so an
 * entry means something only while that action lives.
 */
#include "channels/batchread.h"

#include <Inkwell/boarduser.h>

using namespace channeltext;

namespace batchread {

uint32_t StampIn(const IntermediateJsonValue& record)
{
    const IntermediateJsonValue* v = record.IsObject() ? Member(record, "sender") : nullptr;
    if (!v)
        return 0;
    if (v->IsUint())
        return v->GetUint();
    if (v->IsString())
        return inkwell::BoardUserNumber(QString::fromUtf8(v->GetString(), static_cast<int>(v->GetStringLength())));
    return 0;
}

namespace {

// One batch's records with their stamps; as the record reader does, a
// record that fails ends the batch.
void AppendBatch(const IntermediateJsonValue& batch, IntermediateActionList& out, Stamps& stamps)
{
    // A batch that is no array goes to Json2Action whole and gets no stamps.
    if (!batch.IsArray()) {
        Json2Action(batch, out);
        return;
    }
    for (const auto& record : batch.GetArray()) {
        // Each record travels alone in an array of one, so the growth of out tells whether this
        // very record made an action.
        JsonDocument one;
        one.SetArray();
        one.PushBack(IntermediateJsonValue(record, one.GetAllocator()), one.GetAllocator());
        const size_t before = out.size();
        if (!Json2Action(one, out))
            return;
        // Without growth, back() would be an earlier action, or undefined on an empty list.
        if (out.size() > before)
            stamps[out.back().get()] = StampIn(record);
    }
}

} // namespace

bool AppendBatchArray(const std::string& text, IntermediateActionList& out, Stamps& stamps)
{
    JsonDocument doc;
    if (!ParseText(doc, text, kBoardTextMaxBytes) || !doc.IsArray())
        return false;
    for (const auto& batch : doc.GetArray())
        AppendBatch(batch, out, stamps);
    return true;
}

void AppendFileBatches(const std::wstring& response, IntermediateActionList& out, Stamps& stamps)
{
    const std::string text = Trim(Utf8(response));
    size_t begin = 0;
    // Two one-letter lines (size 3) move begin through 0, 2 and 4, and 4 ends the loop.
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(begin, end - begin));
        if (!line.empty()) {
            JsonDocument doc;
            if (ParseText(doc, line, kBoardTextMaxBytes))
                AppendBatch(doc, out, stamps);
        }
        begin = end + 1;
    }
}

} // namespace batchread
