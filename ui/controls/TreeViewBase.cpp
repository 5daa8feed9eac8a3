// The tree-view control and its subclassing; see the header.
#include "TreeViewBase.h"

#include <exception>

#include "Log.h"
#include "Window.h"

namespace ui {

class CTreeViewBase::Hook final : public lib::wfc::CWindow {
 public:
  explicit Hook(CTreeViewBase* tree) : _tree(tree) {}

  // Every control message reaches the owner's WindowProc here. An exception is logged with the
  // message code and the message answers 0. After WM_NCDESTROY the handle is cleared, so IsEnabled
  // turns false and OnNotify ignores the dead control.
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    LRESULT result = 0;
    try {
      result = _tree->WindowProc(message, wparam, lparam);
    } catch (const std::exception& e) {
      // Nothing may cross the control's window procedure.
      OV_LOG(kLogError, "ツリービューの処理で例外 [0x%04X] %s", message, e.what());
    } catch (...) {
      OV_LOG(kLogError, "ツリービューの処理で例外 [0x%04X]", message);
    }
    // The framework lets go of the control after this message.
    if (message == WM_NCDESTROY) _tree->_hwnd = nullptr;
    return result;
  }
  // Reaches the procedure in place before this hook; CTreeViewBase::WindowProc relies on it for
  // the control's default handling.
  LRESULT Previous(UINT message, WPARAM wparam, LPARAM lparam) {
    return CallPreviousProc(message, wparam, lparam);
  }

 private:
  CTreeViewBase* _tree;  // not owned: it owns this
};

CTreeViewBase::CTreeViewBase() = default;

// Unhooking while _hook still exists keeps a control that outlives this object from calling into
// freed memory.
CTreeViewBase::~CTreeViewBase() { Unhook(); }

void CTreeViewBase::Unhook() {
  // Objects stacked on the control since stay: the framework closes up.
  if (_hook) _hook->Detach();
  _hwnd = nullptr;
}

bool CTreeViewBase::Create(HWND parent, const RECT& rect, DWORD style, DWORD ex_style) {
  // The tree-view class must be registered before CreateWindowExW can find it.
  INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_TREEVIEW_CLASSES};
  InitCommonControlsEx(&classes);
  _hwnd = CreateWindowExW(ex_style, WC_TREEVIEWW, L"", style, rect.left, rect.top,
                          rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  // On failure no hook is made, so WindowProc, which dereferences _hook, is never reached.
  if (!_hwnd) {
    OV_LOG(kLogError, "ツリービューのウィンドウ生成失敗");
    return false;
  }
  // Wide: the control then hands its characters over whole.
  _hook = std::make_unique<Hook>(this);
  _hook->AttachWide(_hwnd);
  return true;
}

LRESULT CTreeViewBase::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // Overrides should end here for messages they do not consume, or the control loses its default
  // behaviour.
  return _hook->Previous(message, wparam, lparam);
}

LRESULT CTreeViewBase::OnNotify(UINT message, WPARAM wparam, NMHDR* header) {
  (void)wparam;
  // Records from other controls, or arriving after the handle was cleared, answer 0, so the owner
  // may route every WM_NOTIFY here.
  if (message != WM_NOTIFY || !header || !_hwnd || header->hwndFrom != _hwnd) return 0;
  auto* notify = reinterpret_cast<NMTREEVIEWW*>(header);
  switch (header->code) {
    case TVN_SELCHANGINGA:
    case TVN_SELCHANGINGW:
      return OnSelChanging(notify);
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW:
      return OnSelChanged(notify);
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW:
      return OnItemExpanding(notify);
    case TVN_ITEMEXPANDEDA:
    case TVN_ITEMEXPANDEDW:
      return OnItemExpanded(notify);
    case TVN_BEGINDRAGA:
    case TVN_BEGINDRAGW:
      return OnBeginDrag(notify);
    case TVN_DELETEITEMA:
    case TVN_DELETEITEMW:
      // Forgetting the mark before the handler runs keeps SetDropHighlight from later writing to a
      // deleted item.
      if (notify->itemOld.hItem == _marked) _marked = nullptr;
      return OnDeleteItem(notify);
    default:
      return 0;
  }
}

void CTreeViewBase::Enable(bool enable) { EnableWindow(_hwnd, enable ? TRUE : FALSE); }

bool CTreeViewBase::IsEnabled() const { return _hwnd && IsWindowEnabled(_hwnd); }

// These defaults answer 0, which for the changing and expanding notifications lets the control go
// ahead.
LRESULT CTreeViewBase::OnSelChanging(NMTREEVIEWW*) { return 0; }
LRESULT CTreeViewBase::OnSelChanged(NMTREEVIEWW*) { return 0; }
LRESULT CTreeViewBase::OnItemExpanding(NMTREEVIEWW*) { return 0; }
LRESULT CTreeViewBase::OnItemExpanded(NMTREEVIEWW*) { return 0; }
LRESULT CTreeViewBase::OnBeginDrag(NMTREEVIEWW*) { return 0; }
LRESULT CTreeViewBase::OnDeleteItem(NMTREEVIEWW*) { return 0; }

HTREEITEM CTreeViewBase::_GetRoot() const { return TreeView_GetRoot(_hwnd); }

HTREEITEM CTreeViewBase::_GetChildItem(HTREEITEM item) const {
  return TreeView_GetChild(_hwnd, item);
}

HTREEITEM CTreeViewBase::_GetNextItem(HTREEITEM item) const {
  return TreeView_GetNextSibling(_hwnd, item);
}

HTREEITEM CTreeViewBase::_GetParentItem(HTREEITEM item) const {
  return TreeView_GetParent(_hwnd, item);
}

HTREEITEM CTreeViewBase::_GetSelectedItem() const { return TreeView_GetSelection(_hwnd); }

HTREEITEM CTreeViewBase::HitTest(POINT point) const {
  TVHITTESTINFO info = {};
  info.pt = point;
  return TreeView_HitTest(_hwnd, &info);
}

LPARAM CTreeViewBase::_GetItemParam(HTREEITEM item) const {
  TVITEMW tv = {};
  tv.mask = TVIF_HANDLE | TVIF_PARAM;
  tv.hItem = item;
  // Returns 0 for both a null item and a failed lookup, which callers cannot tell from an lParam
  // of 0.
  if (!item || !SendMessageW(_hwnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return 0;
  return tv.lParam;
}

// Sets the child count without inserting children; a count above 0 makes the control show an
// expand button.
bool CTreeViewBase::SetItemChildren(HTREEITEM item, int count) {
  TVITEMW tv = {};
  tv.mask = TVIF_HANDLE | TVIF_CHILDREN;
  tv.hItem = item;
  tv.cChildren = count;
  return SendMessageW(_hwnd, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) != 0;
}

bool CTreeViewBase::Expand(HTREEITEM item, UINT code) {
  return TreeView_Expand(_hwnd, item, code) != FALSE;
}

bool CTreeViewBase::SortChildren(HTREEITEM parent, PFNTVCOMPARE compare, LPARAM data) {
  TVSORTCB sort = {parent, compare, data};
  return TreeView_SortChildrenCB(_hwnd, &sort, FALSE) != FALSE;
}

HTREEITEM CTreeViewBase::_InsertItem(const TVITEMW& item, HTREEITEM parent,
                                     HTREEITEM insert_after) {
  TVINSERTSTRUCTW insert = {};
  insert.hParent = parent;
  insert.hInsertAfter = insert_after;
  insert.item = item;
  // The item record is copied into the insert structure; the control answers null when the insert
  // fails.
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(_hwnd, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

bool CTreeViewBase::DeleteItem(HTREEITEM item) { return TreeView_DeleteItem(_hwnd, item) != FALSE; }

bool CTreeViewBase::_SelectItem(HTREEITEM item) {
  if (!item) return TreeView_Select(_hwnd, nullptr, TVGN_DROPHILITE) != FALSE;
  return TreeView_Select(_hwnd, item, TVGN_CARET) != FALSE;
}

bool CTreeViewBase::SetDropHighlight(HTREEITEM item) {
  // Clears any earlier highlight first, both the control's drop target and a state-bit mark, so at
  // most one item carries it. A null item stops there.
  TreeView_Select(_hwnd, nullptr, TVGN_DROPHILITE);
  if (_marked) SetItemState(_marked, 0, TVIS_DROPHILITED);
  _marked = nullptr;
  if (!item) return true;
  // The control's answer alone is not relied on: the drop target is read back to confirm it is
  // this item.
  if (TreeView_Select(_hwnd, item, TVGN_DROPHILITE) && TreeView_GetDropHilight(_hwnd) == item)
    return true;
  // Wine's control takes no drop highlight on the selected item (it answers
  // before looking at the kind of selection); the item's state bit draws
  // the same.
  _marked = item;
  // Remembering the item lets the next call clear its bit.
  return SetItemState(item, TVIS_DROPHILITED, TVIS_DROPHILITED);
}

bool CTreeViewBase::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEMW tv = {};
  tv.mask = TVIF_HANDLE | TVIF_STATE;
  tv.hItem = item;
  tv.state = state;
  tv.stateMask = mask;
  return SendMessageW(_hwnd, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) != 0;
}

bool CTreeViewBase::IsDropHighlighted(HTREEITEM item) const {
  // Reads the state bit, which the state-bit path of SetDropHighlight sets directly.
  return item && (GetItemState(item, TVIS_DROPHILITED) & TVIS_DROPHILITED);
}

void CTreeViewBase::SetBkColor(COLORREF colour) { TreeView_SetBkColor(_hwnd, colour); }

void CTreeViewBase::SetImageList(HIMAGELIST list, int kind, COLORREF background) {
  // The list's background is set before the list is attached to the control.
  ImageList_SetBkColor(list, background);
  TreeView_SetImageList(_hwnd, list, kind);
}

void CTreeViewBase::Move(const RECT& rect) {
  MoveWindow(_hwnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

UINT CTreeViewBase::GetItemState(HTREEITEM item, UINT mask) const {
  return TreeView_GetItemState(_hwnd, item, mask);
}

}  // namespace ui
