// The six functions the editor calls. Each hands over to Main or the command table,
// and nothing thrown may unwind into the editor.
#include <cstring>
#include <new>

#include "commands/modeless_window.h"
#include "entry/exports.h"
#include "host/host.h"
#include "entry/main.h"
#include "host/plugin_base.h"
#include "runtime/runtime_threads.h"

#if defined(__GLIBCXX__)
// libstdc++'s emergency exception pool: allocated when the library loads, never freed
// on its own. Each load and unload would otherwise keep about 19 KB of the editor's heap.
namespace __gnu_cxx {
void __freeres() noexcept;
}
#endif

using quorvel::Main;
using quorvel::NppData;
using quorvel::PluginBase;
using quorvel::SCNotification;

namespace {

char16_t* _ptrPluginName = nullptr;

void releaseName() noexcept {
    ::operator delete(_ptrPluginName);
    _ptrPluginName = nullptr;
}

// A name handed out after shutdown is released when the library is unloaded.
struct NameAtUnload {
    NameAtUnload() = default;
    NameAtUnload(const NameAtUnload&) = delete;
    NameAtUnload& operator=(const NameAtUnload&) = delete;
    ~NameAtUnload() { releaseName(); }
} nameAtUnload;

}  // namespace

extern "C" {

BOOL isUnicode() noexcept { return TRUE; }

void setInfo(NppData notepadPlusData) noexcept {
    PluginBase::nppData = notepadPlusData;
    Main::CommandMenuInit();
}

void* getFuncsArray(int* nbF) noexcept {
    if (nbF != nullptr) *nbF = static_cast<int>(PluginBase::_funcItems.Items().size());
    return PluginBase::_funcItems.NativePointer();
}

LRESULT messageProc(UINT, WPARAM, LPARAM) noexcept { return TRUE; }

const wchar_t* getName() noexcept {
    if (_ptrPluginName == nullptr) {
        // After shutdown a fresh copy: the released one must never be handed out.
        _ptrPluginName = static_cast<char16_t*>(::operator new(sizeof Main::PluginName, std::nothrow));
        // Out of memory: the constant itself lives as long as the library.
        if (_ptrPluginName == nullptr) return quorvel::wide(Main::PluginName);
        std::memcpy(_ptrPluginName, Main::PluginName, sizeof Main::PluginName);
    }
    return quorvel::wide(_ptrPluginName);
}

void beNotified(SCNotification* notifyCode) noexcept {
    if (notifyCode == nullptr) return;
    switch (notifyCode->nmhdr.code) {
        case quorvel::NPPN_TBMODIFICATION:
            PluginBase::_funcItems.RefreshItems();
            Main::SetToolBarIcon();
            break;
        case quorvel::NPPN_SHUTDOWN:
            Main::PluginCleanUp();
            releaseName();
            break;
        case quorvel::NPPN_DARKMODECHANGED:
            Main::DarkModeChanged();
            break;
        default:
            break;
    }
}

// DllMain runs under the loader lock, where calling into USER32 risks a deadlock, so the
// windows are closed at NPPN_SHUTDOWN, which the editor sends before it frees its plugins.
// Only a host that unloads the library with windows of ours still open gets them closed
// here, as a last resort: a window whose procedure is unmapped crashes the editor at its
// next message. Freeing the C++ runtime's pool and its thread-local slots is heap and
// slot work only, which the loader lock allows.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) noexcept {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {  // unloaded, not the process ending
        if (quorvel::ModelessWindow::openCount() > 0) Main::PluginCleanUpWindows();
#if defined(__GLIBCXX__)
        __gnu_cxx::__freeres();
        quorvel::runtime_threads::releaseKeys();
#endif
    }
    return TRUE;
}

}  // extern "C"
