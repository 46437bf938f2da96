// Message and notification numbers shared with the editor and its editing views.
#pragma once

namespace quorvel {

inline constexpr unsigned kNppMsg = 0x400 + 1000;                         // WM_USER + 1000 = 2024
inline constexpr unsigned NPPM_GETCURRENTSCINTILLA = kNppMsg + 4;         // 2028
inline constexpr unsigned NPPM_MODELESSDIALOG = kNppMsg + 12;             // 2036
inline constexpr unsigned NPPM_GETPLUGINSCONFIGDIR = kNppMsg + 46;        // 2070
inline constexpr unsigned NPPM_ISDARKMODEENABLED = kNppMsg + 107;         // 2131
inline constexpr unsigned NPPM_GETDARKMODECOLORS = kNppMsg + 108;         // 2132
inline constexpr unsigned NPPM_DARKMODESUBCLASSANDTHEME = kNppMsg + 112;  // 2136

inline constexpr unsigned MODELESSDIALOGADD = 0;
inline constexpr unsigned MODELESSDIALOGREMOVE = 1;
inline constexpr unsigned kDarkModeInitialise = 0xB;    // subclass and theme the window and its children
inline constexpr unsigned kDarkModeHandleChange = 0xC;  // theme them again after the user switched

inline constexpr unsigned kPluginsConfigDirUnits = 260;  // MAX_PATH

inline constexpr unsigned SCI_REPLACESEL = 2170;
// What is asked before the table goes in, and what fills virtual space at the caret.
inline constexpr unsigned SCI_GETREADONLY = 2140;
inline constexpr unsigned SCI_REPLACETARGET = 2194;
inline constexpr unsigned SCI_TARGETFROMSELECTION = 2287;
inline constexpr unsigned SCI_GETMAINSELECTION = 2575;
inline constexpr unsigned SCI_SETSELECTIONNCARETVIRTUALSPACE = 2580;
inline constexpr unsigned SCI_SETSELECTIONNANCHORVIRTUALSPACE = 2582;
inline constexpr unsigned SCI_GETSELECTIONNSTART = 2585;
inline constexpr unsigned SCI_GETSELECTIONNEND = 2587;
inline constexpr unsigned SCI_GETSELECTIONNSTARTVIRTUALSPACE = 2726;
// What shows that another hand changed the view while a long table went in.
inline constexpr unsigned SCI_GETLENGTH = 2006;
inline constexpr unsigned SCI_GETCURRENTPOS = 2008;
inline constexpr unsigned SCI_GETDOCPOINTER = 2357;

inline constexpr unsigned NPPN_FIRST = 1000;
inline constexpr unsigned NPPN_READY = NPPN_FIRST + 1;             // 1001
inline constexpr unsigned NPPN_TBMODIFICATION = NPPN_FIRST + 2;    // 1002
inline constexpr unsigned NPPN_SHUTDOWN = NPPN_FIRST + 9;          // 1009
inline constexpr unsigned NPPN_DARKMODECHANGED = NPPN_FIRST + 27;  // 1027

}  // namespace quorvel
