// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Test-only helper for the end-to-end tests: runs beside the program under
// the same Wine (or Windows) session, reads what the program's windows look
// like through the Windows API, and sends them the requests that the tests
// cannot make with mouse and keyboard alone. Prints one JSON object.
//
//   probe windows                  every visible top-level window, children included, with
//                                  its thread's focus, active window, capture and menu mode
//   probe hold                     keeps a hidden window until killed
//   probe front                    shows a window of its own in the screen's top-left corner,
//                                  makes it the active one and keeps it until killed
//   probe invalidate TITLE         InvalidateRect(erase) of the whole client area
//   probe minimize|restore|close TITLE
//   probe resize TITLE W H         new outer size, top-left kept
//   probe press TITLE N            N clicks of the window's push button, one at a time:
//                                  each BM_CLICK is sent and waits until the button and
//                                  the window's click handler are done with it
//   probe handled TITLE            returns once the window's thread has handled every input
//                                  that reached it before (see waitHandled)
//   probe shortcut PATH            what the shell link at PATH starts: its target, arguments,
//                                  working folder and icon, as the shell reads them
//   probe product CODE             what Windows Installer says of the installed product CODE
//                                  to the installed-programs list: name, version, publisher, icon
#include <windows.h>
#include <msi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), s.data(), n, nullptr, nullptr);
  return s;
}

std::wstring wide(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.resize(n - 1);
  return w;
}

std::string json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

std::string text(HWND h) {
  wchar_t buf[1024];
  int n = GetWindowTextW(h, buf, 1024);
  return utf8(std::wstring(buf, n > 0 ? n : 0));
}

std::wstring classNameW(HWND h) {
  wchar_t buf[256];
  int n = GetClassNameW(h, buf, 256);
  return std::wstring(buf, n > 0 ? n : 0);
}

std::string className(HWND h) { return utf8(classNameW(h)); }

std::string rect(const RECT& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return buf;
}

std::string hex(ULONG_PTR v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\"0x%llx\"", (unsigned long long)v);
  return buf;
}

// A child's rectangle relative to its parent's client area.
RECT childRect(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string describeChild(HWND h) {
  return "{\"hwnd\":" + hex((ULONG_PTR)h) + ",\"class\":" + json(className(h)) +
         ",\"text\":" + json(text(h)) + ",\"id\":" + std::to_string(GetDlgCtrlID(h)) +
         ",\"rect\":" + rect(childRect(h)) + ",\"style\":" + hex((ULONG_PTR)GetWindowLongPtrW(h, GWL_STYLE)) +
         ",\"visible\":" + (IsWindowVisible(h) ? "true" : "false") + "}";
}

BOOL CALLBACK collect(HWND h, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
  return TRUE;
}

BOOL CALLBACK collectVisible(HWND h, LPARAM list) { return IsWindowVisible(h) ? collect(h, list) : TRUE; }

// The executable file of a window's process, as Windows names it: the tests
// check that a program started from a shortcut is the installed copy.
std::string imagePath(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return {};
  wchar_t buf[MAX_PATH];
  DWORD n = MAX_PATH;
  std::string path = QueryFullProcessImageNameW(process, 0, buf, &n) ? utf8(std::wstring(buf, n)) : "";
  CloseHandle(process);
  return path;
}

std::string describeTop(HWND h) {
  RECT outer, client;
  GetWindowRect(h, &outer);
  GetClientRect(h, &client);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  DWORD pid = 0;
  DWORD tid = GetWindowThreadProcessId(h, &pid);
  GUITHREADINFO gti{sizeof gti};
  GetGUIThreadInfo(tid, &gti);

  std::vector<HWND> children;
  EnumChildWindows(h, collect, reinterpret_cast<LPARAM>(&children));
  std::string kids;
  for (HWND c : children) kids += (kids.empty() ? "" : ",") + describeChild(c);

  return "{\"hwnd\":" + hex((ULONG_PTR)h) + ",\"class\":" + json(className(h)) +
         ",\"title\":" + json(text(h)) + ",\"pid\":" + std::to_string(pid) +
         ",\"image\":" + json(imagePath(pid)) + ",\"outer\":" + rect(outer) + ",\"client\":" + rect(client) +
         ",\"client_origin\":[" + std::to_string(origin.x) + "," + std::to_string(origin.y) +
         "],\"style\":" + hex((ULONG_PTR)GetWindowLongPtrW(h, GWL_STYLE)) +
         ",\"exstyle\":" + hex((ULONG_PTR)GetWindowLongPtrW(h, GWL_EXSTYLE)) +
         ",\"iconic\":" + (IsIconic(h) ? "true" : "false") + ",\"focus\":" + hex((ULONG_PTR)gti.hwndFocus) +
         ",\"active\":" + hex((ULONG_PTR)gti.hwndActive) + ",\"capture\":" + hex((ULONG_PTR)gti.hwndCapture) +
         ",\"menu_mode\":" +
         ((gti.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE)) ? "true" : "false") +
         ",\"children\":[" + kids + "]}";
}

int listWindows() {
  std::vector<HWND> tops;
  EnumWindows(collectVisible, reinterpret_cast<LPARAM>(&tops));
  std::string out;
  for (HWND h : tops) out += (out.empty() ? "" : ",") + describeTop(h);
  char colour[64];
  std::snprintf(colour, sizeof colour, "%lu", GetSysColor(COLOR_BTNFACE));
  std::printf("{\"btnface\":%s,\"windows\":[%s]}\n", colour, out.c_str());
  return 0;
}

HWND findTop(const char* title) {
  HWND h = FindWindowW(nullptr, wide(title).c_str());
  if (!h) {
    std::printf("{\"error\":\"no window titled %s\"}\n", title);
    std::exit(2);
  }
  return h;
}

BOOL CALLBACK findButton(HWND h, LPARAM out) {
  if (lstrcmpiW(classNameW(h).c_str(), L"Button") != 0) return TRUE;
  *reinterpret_cast<HWND*>(out) = h;
  return FALSE;
}

// Clicks the window's push button `count` times and says how many clicks the
// program took and how long they took. A click counts once the button has
// returned from BM_CLICK: it sends BN_CLICKED to its parent and waits for the
// handler before it returns, so the next click never overtakes the last one.
int pressButton(HWND form, long count) {
  HWND button = nullptr;
  EnumChildWindows(form, findButton, reinterpret_cast<LPARAM>(&button));
  if (!button) {
    std::printf("{\"error\":\"the window has no button\"}\n");
    return 2;
  }
  LARGE_INTEGER freq, start, end;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&start);
  long done = 0;
  for (; done < count; ++done) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, 10000, &result)) break;
  }
  QueryPerformanceCounter(&end);
  double seconds = double(end.QuadPart - start.QuadPart) / double(freq.QuadPart);
  std::printf("{\"ok\":%s,\"clicks\":%ld,\"seconds\":%.3f,\"error\":%lu}\n", done == count ? "true" : "false",
              done, seconds, done == count ? 0ul : GetLastError());
  return done == count ? 0 : 1;
}

// Returns once the thread of `form` has taken every input message queued
// for it before now, and so has handled it: a window's thread is given
// WM_PAINT only when no input or posted message waits for it. A one-pixel
// spot in the client area's corner, off the drawing area and the button, is
// made invalid without erasing; the window's painting of it draws the same
// pixel, so the screen does not change. Done when the spot is valid again;
// status 1 when it is not within the deadline (the program is hung), or
// when the window is minimised and has no client area to paint.
int waitHandled(HWND form) {
  RECT client;
  if (!GetClientRect(form, &client) || IsRectEmpty(&client)) {
    std::printf("{\"error\":\"the window has no client area to paint\"}\n");
    return 1;
  }
  RECT spot{0, 0, 1, 1};
  if (!InvalidateRect(form, &spot, FALSE)) {
    std::printf("{\"error\":\"InvalidateRect failed: %lu\"}\n", GetLastError());
    return 1;
  }
  const DWORD start = GetTickCount();
  while (GetUpdateRect(form, nullptr, FALSE)) {
    if (GetTickCount() - start > 10000) {
      std::printf("{\"error\":\"the window did not paint within 10 s\"}\n");
      return 1;
    }
    Sleep(5);
  }
  std::printf("{\"ok\":true,\"ms\":%lu}\n", GetTickCount() - start);
  return 0;
}

// Reads a shell link through the shell's own interface, so that what the
// tests see of a Start-menu shortcut is what a click on it would start.
int describeShortcut(const char* path) {
  CoInitialize(nullptr);
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link));
  if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(hr)) hr = file->Load(wide(path).c_str(), STGM_READ);
  if (FAILED(hr)) {
    std::printf("{\"error\":\"cannot read the shortcut: 0x%08lx\"}\n", static_cast<unsigned long>(hr));
    return 1;
  }
  wchar_t target[MAX_PATH] = L"", args[1024] = L"", dir[MAX_PATH] = L"", icon[MAX_PATH] = L"";
  int iconIndex = 0;
  link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
  link->GetArguments(args, 1024);
  link->GetWorkingDirectory(dir, MAX_PATH);
  link->GetIconLocation(icon, MAX_PATH, &iconIndex);
  std::printf("{\"target\":%s,\"arguments\":%s,\"workdir\":%s,\"icon\":%s,\"icon_index\":%d}\n",
              json(utf8(target)).c_str(), json(utf8(args)).c_str(), json(utf8(dir)).c_str(),
              json(utf8(icon)).c_str(), iconIndex);
  file->Release();
  link->Release();
  CoUninitialize();
  return 0;
}

// The installed programs list reads a Windows Installer product's name,
// version, publisher and icon through the installer, not the registry.
int describeProduct(const char* code) {
  const std::wstring product = wide(code);
  const std::pair<const char*, const wchar_t*> properties[] = {{"name", INSTALLPROPERTY_INSTALLEDPRODUCTNAME},
                                                               {"version", INSTALLPROPERTY_VERSIONSTRING},
                                                               {"publisher", INSTALLPROPERTY_PUBLISHER},
                                                               {"icon", INSTALLPROPERTY_PRODUCTICON}};
  std::string out;
  for (const auto& [name, property] : properties) {
    wchar_t buf[MAX_PATH] = L"";
    DWORD n = MAX_PATH;
    UINT rc = MsiGetProductInfoW(product.c_str(), property, buf, &n);
    if (rc != ERROR_SUCCESS) {
      std::printf("{\"error\":\"MsiGetProductInfo %s: %u\"}\n", name, rc);
      return 1;
    }
    out += std::string(out.empty() ? "" : ",") + json(name) + ":" + json(utf8(buf));
  }
  std::printf("{%s}\n", out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "windows") return listWindows();
  if (cmd == "hold") {
    // Wine closes the virtual desktop when its last windowed program ends,
    // and a program started while it closes can hang; a hidden window kept
    // for the whole run keeps the desktop up between the tests' programs.
    CreateWindowExW(0, L"STATIC", L"probe hold", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    std::printf("{\"holding\":true}\n");
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
  }
  if (cmd == "front") {
    HWND h = CreateWindowExW(0, L"STATIC", L"probe front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 120,
                             nullptr, nullptr, nullptr, nullptr);
    if (!h || !SetForegroundWindow(h)) {
      std::printf("{\"error\":\"cannot show an active window: %lu\"}\n", GetLastError());
      return 1;
    }
    std::printf("{\"front\":%s}\n", hex((ULONG_PTR)h).c_str());
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: probe windows | COMMAND TITLE [args]\n");
    return 2;
  }
  if (cmd == "shortcut") return describeShortcut(argv[2]);
  if (cmd == "product") return describeProduct(argv[2]);
  HWND h = findTop(argv[2]);
  if (cmd == "press" && argc == 4) return pressButton(h, std::atol(argv[3]));
  if (cmd == "handled") return waitHandled(h);
  BOOL ok = TRUE;
  if (cmd == "invalidate") {
    ok = InvalidateRect(h, nullptr, TRUE);
  } else if (cmd == "minimize") {
    ok = PostMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (cmd == "restore") {
    ok = PostMessageW(h, WM_SYSCOMMAND, SC_RESTORE, 0);
  } else if (cmd == "close") {
    ok = PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (cmd == "resize" && argc == 5) {
    ok = SetWindowPos(h, nullptr, 0, 0, std::atoi(argv[3]), std::atoi(argv[4]),
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
    return 2;
  }
  std::printf("{\"ok\":%s}\n", ok ? "true" : "false");
  return ok ? 0 : 1;
}
