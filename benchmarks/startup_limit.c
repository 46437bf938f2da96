/* The least a plugin can do at start-up, in C with no C++ runtime: the fair limit for the
 * plugin's start-up. It makes the same calls: asks the editor for its configuration
 * directory, creates it when missing, reads the ini file and registers two commands. */
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#define NPPM_GETPLUGINSCONFIGDIR (2024 + 46)
#define NPPN_SHUTDOWN 1009
#define CONFIG_DIR_UNITS 260

typedef struct {
    HWND npp, firstView, secondView;
} HostHandles;

typedef struct {
    unsigned char ctrl, alt, shift, key;
} Shortcut;

/* The host's command record: 64 UTF-16 units, function, identifier, checked, shortcut. */
typedef struct {
    WCHAR name[64];
    void (*function)(void);
    int id;
    int checked;
    Shortcut* shortcut;
} Command;

typedef struct {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NotifyHeader;

static HostHandles host;
static Command* commands;
/* Room for the longest case: 259 directory units, one separator, the 11 of Quorvel.ini and the
   terminator make 272 of 276. */
static WCHAR iniPath[CONFIG_DIR_UNITS + 16];
static int setting;

static void noCommand(void) {}

static BOOL isDirectory(const WCHAR* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

/* Creates each missing parent in turn by ending the string at its separator and then putting the
   character back, so dir must be writable and comes back unchanged. For C:\a\b the loop tests C:,
   then C:\a, and the last call makes C:\a\b. Failures are not reported. */
static void ensureDirectory(WCHAR* dir) {
    size_t i;
    if (isDirectory(dir)) return;
    for (i = 1; dir[i] != 0; ++i) {
        if ((dir[i] == L'\\' || dir[i] == L'/') && dir[i - 1] != L'\\' && dir[i - 1] != L'/') {
            const WCHAR kept = dir[i];
            dir[i] = 0;
            if (!isDirectory(dir)) CreateDirectoryW(dir, NULL);
            dir[i] = kept;
        }
    }
    CreateDirectoryW(dir, NULL);
}

BOOL isUnicode(void) { return TRUE; }

void setInfo(HostHandles handles) {
    WCHAR dir[CONFIG_DIR_UNITS] = {0};
    size_t n;
    host = handles;
    SendMessageW(host.npp, NPPM_GETPLUGINSCONFIGDIR, CONFIG_DIR_UNITS, (LPARAM)dir);
    /* Ends the text within the buffer whatever the message wrote, so wcslen and the copies below
       stay in bounds. */
    dir[CONFIG_DIR_UNITS - 1] = 0;
    n = wcslen(dir);
    if (n > 0) {
        ensureDirectory(dir);
        wcscpy(iniPath, dir);
        if (dir[n - 1] != L'\\' && dir[n - 1] != L'/' && dir[n - 1] != L':') wcscat(iniPath, L"\\");
        wcscat(iniPath, L"Quorvel.ini");
        setting = GetPrivateProfileIntW(L"SomeSection", L"SomeKey", 0, iniPath) != 0;
    }
    /* Zeroed memory leaves the first id 0, both shortcuts null and both commands unchecked. */
    commands = (Command*)calloc(2, sizeof(Command));
    if (commands == NULL) return;
    wcscpy(commands[0].name, L"Create Table");
    commands[0].function = noCommand;
    wcscpy(commands[1].name, L"About");
    commands[1].function = noCommand;
    commands[1].id = 1;
}

/* The count is 0 and the result null until setInfo has allocated the array. The DLL keeps
   ownership and frees it on process detach. */
void* getFuncsArray(int* count) {
    *count = commands != NULL ? 2 : 0;
    return commands;
}

LRESULT messageProc(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)message;
    (void)wParam;
    (void)lParam;
    return TRUE;
}

const WCHAR* getName(void) { return L"Quorvel"; }

/* An empty iniPath means that setInfo got no directory or has not run, so nothing is written. */
void beNotified(const NotifyHeader* notification) {
    if (notification != NULL && notification->code == NPPN_SHUTDOWN && iniPath[0] != 0) {
        WritePrivateProfileStringW(L"SomeSection", L"SomeKey", setting ? L"1" : L"0", iniPath);
    }
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reserved;
    /* free accepts null, so unloading works even if setInfo never ran. */
    if (reason == DLL_PROCESS_DETACH) free(commands);
    return TRUE;
}
