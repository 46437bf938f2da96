// What the driver and its agent inside the editor say to each other: a WM_COPYDATA request
// to the agent's window (dwData the request, wParam the driver's window), answered by a
// WM_COPYDATA back to that window before the request returns.
#pragma once

namespace real_editor {

inline constexpr wchar_t kAgentClass[] = L"QuorvelRealEditorAgent";

enum Request : unsigned {
    kMenu = 1,              // every command of the main menu: "Path>To>Item\tid\n" lines, UTF-16
    kGetText = 2,           // payload: the view (0 or 1); answer: its document, UTF-8
    kSetText = 3,           // payload: the view, then the text; answer: "ok"
    kCurrentScintilla = 4,  // answer: what NPPM_GETCURRENTSCINTILLA stores, as digits
    // For the benchmark, timed on the editor's thread; answers are microseconds, as digits.
    kTimeClick = 5,       // payload: a button's handle (pointer-sized); BM_CLICK sent to it
    kTimeReplaceSel = 6,  // payload: the view, then the text; one SCI_REPLACESEL with it
    // payload: a file's path, UTF-16 with its NUL; answer "ok". When the main window is
    // destroyed, the file gets "open: N" and then a line for each top-level window of
    // Quorvel.dll still there, by its title.
    kReportAtShutdown = 7,
    // payload: a window's handle (pointer-sized); DestroyWindow, on the editor's thread,
    // for one that would not close when asked; answer "ok" when it is gone.
    kDestroy = 8,
    // Brings in and handles every X event sent to the editor's thread so far (see the
    // agent), then answers "idle T" when its queue holds no input and no posted message,
    // T being the WM_TIMER messages for the plugin taken since the last such answer, or
    // "busy" when the queue still holds some.
    kSettle = 9,
};

}  // namespace real_editor
