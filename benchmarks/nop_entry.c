/* An entry point that does nothing, linked in place of the C runtime's: loading a DLL
 * built with it costs the mapping, the relocations, the imports and the TLS callbacks,
 * but none of the runtime's initialisation and none of DllMain. */
#include <windows.h>

BOOL WINAPI nopEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
