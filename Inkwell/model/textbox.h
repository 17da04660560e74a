/*
 * Declares a text element whose state is its UTF-16 text, two unsigned indexes for the ends of the
 * selection and an edit state that begins as Idle. Input comes in through the overridden element
 * handlers, with keys and typed characters kept apart in KeyDown and Char. Private helpers edit
 * the text, place the caret and build the records and actions that leave through the action cache.
 * Text and layout are separate members, so a change to the text has to be followed by a change to
 * the layout.
 */
#pragma once
// A text box (element type 11): text typed in place with a caret, a
// selection, keyboard navigation and the clipboard, laid out and drawn by the
// drawing context. The text is kept in UTF-16, as the layout counts it.

#include "graphics/graphcontext.h"
#include "model/elementbase.h"
#include "model/imageindex.h"

#include <string>

// Keys the box handles (Windows virtual-key numbers, as the page passes them).
enum TextBoxKey : int32_t {
    TBK_BACK = 8,
    TBK_TAB = 9,
    TBK_RETURN = 13,
    TBK_END = 35,
    TBK_HOME = 36,
    TBK_LEFT = 37,
    TBK_UP = 38,
    TBK_RIGHT = 39,
    TBK_DOWN = 40,
    TBK_INSERT = 45,
    TBK_DELETE = 46,
    // Letter keys have one number with or without Ctrl, so 65 alone does not tell a shortcut from
    // a typed letter.
    TBK_A = 65,
    TBK_C = 67,
    TBK_V = 86,
    TBK_X = 88,
};

// Caret moves of SetSelection.
enum TextSelectionMode : int32_t {
    TSM_HOME = 0,
    TSM_END = 1,
    TSM_LEFT = 2,
    TSM_RIGHT = 3,
    TSM_WORD_LEFT = 4,
    TSM_WORD_RIGHT = 5,
    TSM_CLUSTER_START = 6,
    TSM_CLUSTER_END = 7,
    // The numbering jumps from 7 to 10, so the modes cannot be walked as one unbroken range.
    TSM_ALL = 10,
    TSM_LINE_UP = 11,
    TSM_LINE_DOWN = 12,
};

class CTextBox : public CElementBase, public CImageIndexBase, public CElemCacheBase<IntermediateActionText> {
public:
    enum EditState : int32_t { Idle = 0, Active = 1, Editing = 2 };
    enum HitPart : int32_t { PartBody = 0, PartRemove = 1, PartBorder = 2 };
    static constexpr unsigned int kBlinkMs = 500;

    CTextBox(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips);
    ~CTextBox() override;

    void Dump(std::wstring& text) override;
    bool GetRect(Rect3D& rect) override;
    bool LButtonDown(const int32_t& state, const PointOpt& point) override;
    bool LButtonDBlick(const int32_t& state, const PointOpt& point) override;
    void LButtonUp(const int32_t& state, const PointOpt& point) override;
    void KillFocus() override;
    bool MouseMove_Focus(const int32_t& button, const Point3D& point, const int32_t& state, const Size3D& delta) override;
    void SetCursor(const uint32_t& op_type, const int32_t& state) override;
    void StopActivity() override;
    bool HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc) override;
    void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state) override;
    bool KeyDown(const int32_t& vk) override;
    bool Char(const uint32_t& ch) override;
    void SetActive(const int32_t& active) override;
    void SetFocus(const int32_t& edit) override;
    bool IsEditing() override;
    // The qualified name is needed: a plain FlushActions() here would call this override again
    // without end.
    void FlushActions() override { CElemCacheBase<IntermediateActionText>::FlushActions(); }
    bool InsureInside() override;

    void SetAttr(const IntermediateObjectText& record, const int& eot);
    void GetText(std::wstring& text, AxisWidthValue* font_size) const;
    void Offset(const int64_t& tick, const Point3D& shift, const int& eot);
    void SetSelection(const int32_t& mode, const int32_t& collapse);

    // Gives the live string, not a copy, so a reference held across an edit sees the changed text.
    const std::u16string& GetText16() const { return _text; }
    uint32_t GetCaret() const { return _caret; }
    uint32_t GetAnchor() const { return _anchor; }
    int32_t GetEditState() const { return _state; }
    bool IsCaretVisible() const { return _caret_visible != 0; }
    uint32_t GetColor() const { return _color; }
    int64_t GetLastTick() const { return _last_tick; }
    const Rect3D& GetRawRect() const { return _rt; }

private:
    // The length is unsigned, so the two ends must be put in order first: anchor 7 with caret 3 is
    // start 3, length 4.
    struct Selection {
        uint32_t start;
        uint32_t length;
    };

    void SetState(const int32_t& state);
    void RebuildLayout();
    float ViewScale() const;
    Rect3D TextRect();
    Rect3D BackRect(const float& x);
    float CaretX();
    Selection GetSelection() const;
    void DeleteSelection();
    void InsertText(uint32_t index, const std::u16string& text);
    void RemoveText(uint32_t index, uint32_t count);
    void PlaceCaret(const Point3D& point, const bool& collapse);
    void CopySelection();
    void CopyAll();
    int Paste();
    // A character above U+FFFF takes two UTF-16 units, so a step or deletion across it has to
    // cover 2 units, or half a pair is left.
    bool IsPairBefore(uint32_t index) const;
    bool IsPairAt(uint32_t index) const;
    void MoveLine(const bool& up);
    void EmitAction(const bool& is_undoredo, const bool& is_move, const PointOpt& shift);
    IntermediateObjectText MakeRecord();
    void StartBlink();

    uint32_t _color_set = 0;
    uint32_t _color = 0x000000FFu;
    uint32_t _bg_set = 0;
    uint32_t _bg_color = 0;
    AxisWidthValue _font_size;
    std::u16string _text;
    int64_t _last_tick = 0;
    TextLayoutHandle _layout;
    uint32_t _anchor = 0;
    uint32_t _caret = 0;
    uint64_t _last_click = 0;
    uint32_t _caret_visible = 0;
    // Declared after the text and the layout, so it is destroyed before them.
    ThreadPoolV4::CTaskTimerHelper _blink;
    int32_t _state = Idle;
};
