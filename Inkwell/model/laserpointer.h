#pragma once
// A participant's laser pointer (element type 17): one picture centred on the
// newest pointer position; it removes itself when the pointer is released.

#include "model/elementbase.h"

class CLaserPointer final : public CElementBase, public CElemCacheBase<IntermediateActionCursor> {
public:
    CLaserPointer(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips);

    void Dump(std::wstring& text) override;
    void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state) override;
    void FlushActions() override { CElemCacheBase<IntermediateActionCursor>::FlushActions(); }

    void SetAttr(const IntermediateObjectCursor& record, const int32_t& eot);
    void MoveTo(const Point3D& point);
    void RecordCursor(const IntermediateObjectCursor& record);

    const std::wstring& GetFilePath() const { return _file_path; }
    bool IsEnabled() const { return _enable != 0; }
    const Rect3D& GetBox() const { return _rt; }

private:
    std::wstring _file_path;
    Size3D _image_size;
    int64_t _last_tick = 0;
    int32_t _lst = 0;
};
