// The folder tree on a folder of many sub-folders: expanding it to its
// first paint and selecting a path eight levels deep, each beside bare
// loops over the same folders (the shell's enumeration with display names,
// and FindFirstFile) that fill a plain tree-view control.
// Usage: OvFolderTreeBench.exe <root folder> <deep path> [rounds]
// Prints "key milliseconds" lines.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>
#include <memory>
#include <string>

#include "BenchTiming.h"
#include "foldertree/FolderTreeView.h"
#include "MessageBox.h"

namespace {

// The view that the parent window hands WM_NOTIFY to. It is set only after the view's Create
// succeeds and cleared before the view is destroyed; while it is null, notifications go to
// DefWindowProcW.
ui::CTreeViewBase* g_routed = nullptr;

// Tree-view controls send their notifications to their parent, so this window forwards them to the
// folder tree view, which needs them to expand and select.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_NOTIFY && g_routed)
    return g_routed->OnNotify(message, wp, reinterpret_cast<NMHDR*>(lp));
  return DefWindowProcW(window, message, wp, lp);
}

// These handlers are given to SetMessageBoxHandler in main, and they answer every box with IDOK.
int AnswerOk(HWND, const char*, const char*, UINT) { return IDOK; }
int AnswerOkW(HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; }

// Handles every pending message without waiting for new ones, so work left over from creation does
// not fall inside a timed run.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// A plain tree-view the same size as the view's 400x500 rect, for the bare loops. The caller
// destroys it.
HWND PlainTree(HWND parent) {
  return CreateWindowExW(0, WC_TREEVIEWW, L"",
                         WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 0, 400, 500,
                         parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Setting cChildren to 1 gives each item an expand button before its children are known, as a
// folder tree shows them. Returns null if the insert fails.
HTREEITEM Insert(HWND tree, HTREEITEM parent, const wchar_t* text) {
  TVINSERTSTRUCTW insert = {};
  insert.hParent = parent;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_CHILDREN;
  insert.item.pszText = const_cast<wchar_t*>(text);
  insert.item.cChildren = 1;
  return reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// The shell's folders of one folder with their display names into the tree.
void ShellChildren(HWND tree, HTREEITEM under, const std::wstring& folder_path) {
  // The folder is parsed and bound from the desktop on every call, so that cost counts in each
  // bare run.
  IShellFolder* desktop = nullptr;
  SHGetDesktopFolder(&desktop);
  std::wstring name = folder_path;
  LPITEMIDLIST list = nullptr;
  desktop->ParseDisplayName(nullptr, nullptr, &name[0], nullptr, &list, nullptr);
  IShellFolder* folder = nullptr;
  desktop->BindToObject(list, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder));
  IEnumIDList* children = nullptr;
  folder->EnumObjects(tree, SHCONTF_FOLDERS, &children);
  LPITEMIDLIST child = nullptr;
  // Next returns S_FALSE at the end of the listing, and any result other than S_OK ends the loop.
  while (children && children->Next(1, &child, nullptr) == S_OK) {
    STRRET ret = {};
    wchar_t text[MAX_PATH] = {};
    // If the display name fails, text stays zeroed and an item with empty text is still inserted.
    // StrRetToBufW frees a STRRET_WSTR string itself.
    if (SUCCEEDED(folder->GetDisplayNameOf(child, SHGDN_NORMAL, &ret)))
      StrRetToBufW(&ret, child, text, MAX_PATH);
    Insert(tree, under, text);
    CoTaskMemFree(child);
  }
  if (children) children->Release();
  folder->Release();
  CoTaskMemFree(list);
  desktop->Release();
}

// Lists sub-folders with FindFirstFileW on "<folder>\*" and returns quietly when the folder cannot
// be opened.
void FileChildren(HWND tree, HTREEITEM under, const std::wstring& folder_path) {
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW((folder_path + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // Any name starting with '.' is skipped, which drops "." and ".." along with every other
    // dot-named folder.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || found.cFileName[0] == L'.')
      continue;
    Insert(tree, under, found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

using Filler = void (*)(HWND, HTREEITEM, const std::wstring&);

double BareExpand(HWND parent, const std::wstring& root, Filler fill) {
  HWND tree = PlainTree(parent);
  // Timing starts after the window exists and covers the insert, the fill, the expand and the
  // forced paint from UpdateWindow.
  const double start = NowMs();
  const HTREEITEM top = Insert(tree, TVI_ROOT, L"root");
  fill(tree, top, root);
  TreeView_Expand(tree, top, TVE_EXPAND);
  UpdateWindow(tree);
  const double took = NowMs() - start;
  DestroyWindow(tree);
  return took;
}

// Down the path level by level, each level listed into the tree.
double BareSelect(HWND parent, const std::wstring& root, const std::wstring& deep, Filler fill) {
  HWND tree = PlainTree(parent);
  const double start = NowMs();
  HTREEITEM item = Insert(tree, TVI_ROOT, L"root");
  std::wstring path = root;
  // Starting past root and one backslash assumes deep begins with root followed by '\'. For
  // example, with root "C:\r" (4 chars) and deep "C:\r\a\b" (8), at is 5 and the first level is
  // "a" (end 6). Next at is 7, end is min(npos, 8) = 8 and the level is "b". Then at is 9, which
  // is past the end, so the loop stops.
  size_t at = root.size() + 1;
  while (at <= deep.size()) {
    const size_t end = std::min(deep.find(L'\\', at), deep.size());
    const std::wstring level = deep.substr(at, end - at);
    // The current path's children are listed under item before any child is matched against the
    // level.
    fill(tree, item, path);
    TreeView_Expand(tree, item, TVE_EXPAND);
    HTREEITEM next = nullptr;
    wchar_t text[MAX_PATH];
    for (HTREEITEM c = TreeView_GetChild(tree, item); c && !next;
         c = TreeView_GetNextSibling(tree, c)) {
      TVITEMW tv = {};
      tv.mask = TVIF_TEXT | TVIF_HANDLE;
      tv.hItem = c;
      tv.pszText = text;
      tv.cchTextMax = MAX_PATH;
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
      // This is an exact, case-sensitive match with the item's text.
      if (level == text) next = c;
    }
    // When a level is not found, the walk stops and the deepest matched item is the one selected.
    if (!next) break;
    item = next;
    path += L"\\" + level;
    at = end + 1;
  }
  TreeView_SelectItem(tree, item);
  UpdateWindow(tree);
  const double took = NowMs() - start;
  DestroyWindow(tree);
  return took;
}

// The tree's work per folder, step by step over every folder of the root:
// "key milliseconds" lines.
void Steps(const std::wstring& root) {
  // Times each kind of per-folder shell call in turn, every kind over the same children of root.
  // Each step prints its own line.
  IShellFolder* desktop = nullptr;
  SHGetDesktopFolder(&desktop);
  std::wstring name = root;
  LPITEMIDLIST list = nullptr;
  desktop->ParseDisplayName(nullptr, nullptr, &name[0], nullptr, &list, nullptr);
  IShellFolder* folder = nullptr;
  desktop->BindToObject(list, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder));
  std::vector<LPITEMIDLIST> children;
  IEnumIDList* listing = nullptr;
  // This timing covers EnumObjects together with every Next that collects the children.
  double start = NowMs();
  folder->EnumObjects(nullptr, SHCONTF_FOLDERS, &listing);
  LPITEMIDLIST child = nullptr;
  while (listing && listing->Next(1, &child, nullptr) == S_OK) children.push_back(child);
  if (listing) listing->Release();
  std::printf("step_enumerate %.1f\n", NowMs() - start);
  const auto step = [&](const char* key, const std::function<void(LPITEMIDLIST)>& work) {
    const double begin = NowMs();
    for (LPITEMIDLIST c : children) work(c);
    std::printf("%s %.1f\n", key, NowMs() - begin);
  };
  step("step_attributes", [&](LPITEMIDLIST c) {
    // GetAttributesOf uses these bits as the query and writes the answer back into them. The next
    // step drops SFGAO_HASSUBFOLDER, so its cost shows by difference.
    ULONG attributes = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_SHARE | SFGAO_FILESYSTEM;
    LPCITEMIDLIST one = c;
    folder->GetAttributesOf(1, &one, &attributes);
  });
  step("step_attributes_no_subfolders", [&](LPITEMIDLIST c) {
    ULONG attributes = SFGAO_FOLDER | SFGAO_SHARE | SFGAO_FILESYSTEM;
    LPCITEMIDLIST one = c;
    folder->GetAttributesOf(1, &one, &attributes);
  });
  step("step_display_name", [&](LPITEMIDLIST c) {
    STRRET ret = {};
    folder->GetDisplayNameOf(c, SHGDN_NORMAL, &ret);
    // Only a STRRET_WSTR holds memory that has to be freed.
    if (ret.uType == STRRET_WSTR) CoTaskMemFree(ret.pOleStr);
  });
  step("step_bind", [&](LPITEMIDLIST c) {
    IShellFolder* bound = nullptr;
    if (SUCCEEDED(
            folder->BindToObject(c, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&bound))))
      bound->Release();
  });
  // Combines the root's ID list with a child's relative one to make the absolute ID list that
  // SHGetPathFromIDListW and SHGetFileInfoW need. Each step frees the result with ILFree.
  const auto full = [&](LPITEMIDLIST c) { return ILCombine(list, c); };
  step("step_path", [&](LPITEMIDLIST c) {
    LPITEMIDLIST f = full(c);
    wchar_t path[MAX_PATH];
    SHGetPathFromIDListW(f, path);
    GetFileAttributesW(path);
    ILFree(f);
  });
  step("step_icon", [&](LPITEMIDLIST c) {
    LPITEMIDLIST f = full(c);
    SHFILEINFOW info = {};
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(f), 0, &info, sizeof(info),
                   SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    ILFree(f);
  });
  step("step_open_icon", [&](LPITEMIDLIST c) {
    LPITEMIDLIST f = full(c);
    SHFILEINFOW info = {};
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(f), 0, &info, sizeof(info),
                   SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
    ILFree(f);
  });
  start = NowMs();
  std::sort(children.begin(), children.end(), [&](LPITEMIDLIST a, LPITEMIDLIST b) {
    // CompareIDs returns its order in the code part of the HRESULT, and its low 16 bits read as a
    // short give the sign. For example, 0xFFFF becomes -1, so a sorts before b.
    return static_cast<short>(HRESULT_CODE(folder->CompareIDs(0, a, b))) < 0;
  });
  std::printf("step_sort %.1f\n", NowMs() - start);
  // The children are freed only after the sort, since every step before it needs them.
  for (LPITEMIDLIST c : children) CoTaskMemFree(c);
  folder->Release();
  CoTaskMemFree(list);
  desktop->Release();
}

}  // namespace

int main() {
  int argc = 0;
  // CommandLineToArgvW gives wide arguments, so paths outside the ANSI code page survive.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 3) {
    std::fprintf(stderr, "usage: OvFolderTreeBench <root> <deep path> [rounds]\n");
    return 2;
  }
  const std::wstring root = argv[1];
  const std::wstring deep = argv[2];
  const int rounds = argc > 3 ? _wtoi(argv[3]) : 3;
  // COM is started for the shell folder calls in ShellChildren and Steps.
  CoInitialize(nullptr);
  lib::wfc::SetMessageBoxHandler(AnswerOk);
  lib::wfc::SetMessageBoxHandler(AnswerOkW);
  WNDCLASSW cls = {};
  cls.lpfnWndProc = ParentProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = L"OvFolderTreeBench";
  RegisterClassW(&cls);
  HWND parent = CreateWindowExW(0, cls.lpszClassName, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 420,
                                520, nullptr, nullptr, cls.hInstance, nullptr);
  auto view = std::make_unique<ovmusic::CFolderTreeView>(1);
  RECT rect = {0, 0, 400, 500};
  if (!view->Create(parent, rect)) return 1;
  // Routing starts after Create.
  g_routed = view.get();
  Pump();

  int shown = 0;
  const double expand = Best(rounds, [&] {
    view->Refresh(root);
    const HTREEITEM top = TreeView_GetRoot(view->Handle());
    TreeView_Expand(view->Handle(), top, TVE_EXPAND);
    UpdateWindow(view->Handle());
    // The count less one leaves out the root item, so shown is the number of folders under it.
    shown = static_cast<int>(TreeView_GetCount(view->Handle())) - 1;
  });
  bool selected = false;
  const double select = Best(rounds, [&] {
    view->Refresh(root);
    // The run counts as selected only when SelectFolder succeeds and the view's selected path
    // equals deep exactly.
    selected = view->SelectFolder(deep) && view->GetSelectedPath() == deep;
    UpdateWindow(view->Handle());
  });
  const double shell_expand = Best(rounds, [&] { BareExpand(parent, root, ShellChildren); });
  const double files_expand = Best(rounds, [&] { BareExpand(parent, root, FileChildren); });
  const double shell_select = Best(rounds, [&] { BareSelect(parent, root, deep, ShellChildren); });
  const double files_select = Best(rounds, [&] { BareSelect(parent, root, deep, FileChildren); });

  // The step lines are printed before the summary lines.
  Steps(root);
  std::printf("shown %d\nselected %d\n", shown, selected ? 1 : 0);
  std::printf("tree_expand %.1f\nshell_expand %.1f\nfiles_expand %.1f\n", expand, shell_expand,
              files_expand);
  std::printf("tree_select %.1f\nshell_select %.1f\nfiles_select %.1f\n", select, shell_select,
              files_select);
  // Routing is cleared before the view is freed, so messages sent while the parent is destroyed
  // never reach a freed view.
  g_routed = nullptr;
  view.reset();
  DestroyWindow(parent);
  CoUninitialize();
  return 0;
}
